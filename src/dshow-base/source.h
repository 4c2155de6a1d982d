// A live source filter: a fixed set of CSourceStream output pins that it owns, the
// stopped, paused and running states that start and end the pins' streaming threads (which
// deliver only while the filter runs), the graph's stream time, and the state lock that
// the filter and its pins share.
#pragma once

#include <dshow.h>

#include <mutex>

#include "unknown.h"

class CSourceStream;

class CSource : public CUnknown, public IBaseFilter
{
public:
	// `outer` is the aggregating object or null; `clsid` is what IPersist reports.
	CSource(IUnknown *outer, REFCLSID clsid);
	~CSource() override;

	// IUnknown of every interface goes to the owner.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override;
	STDMETHODIMP_(ULONG) Release() override;
	// IBaseFilter, IMediaFilter, IPersist and IUnknown.
	STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

	// IPersist
	STDMETHODIMP GetClassID(CLSID *clsid) override;

	// IMediaFilter
	STDMETHODIMP Stop() override;
	STDMETHODIMP Pause() override;
	STDMETHODIMP Run(REFERENCE_TIME start) override;
	STDMETHODIMP GetState(DWORD timeout, FILTER_STATE *state) override;
	STDMETHODIMP SetSyncSource(IReferenceClock *clock) override;
	STDMETHODIMP GetSyncSource(IReferenceClock **clock) override;

	// IBaseFilter
	STDMETHODIMP EnumPins(IEnumPins **enumerator) override;
	STDMETHODIMP FindPin(LPCWSTR id, IPin **pin) override;
	STDMETHODIMP QueryFilterInfo(FILTER_INFO *info) override;
	STDMETHODIMP JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override;
	STDMETHODIMP QueryVendorInfo(LPWSTR *info) override;

	int GetPinCount() const { return m_iPins; }
	CSourceStream *GetPin(int n) const;

	// Called by each CSourceStream's constructor; the filter deletes its pins.
	HRESULT AddPin(CSourceStream *pin);

	std::recursive_mutex &StateLock() { return m_cStateLock; }
	FILTER_STATE State();
	// The graph's stream time now: the reference clock's time minus the start time that
	// Run was given. VFW_E_NO_CLOCK when the graph gave the filter no clock. Safe on a
	// streaming thread while a client thread changes the state.
	HRESULT StreamTime(REFERENCE_TIME *time);
	// The graph the filter has joined (not referenced, the graph holds the filter), or null.
	IFilterGraph *GetFilterGraph();

private:
	// The devices have one pin each; a small fixed table keeps registration free of
	// allocation, so that it cannot fail half-way through building a filter.
	static constexpr int kMaxPins = 4;

	const CLSID m_clsid;
	std::recursive_mutex m_cStateLock;
	FILTER_STATE m_State = State_Stopped;
	// The clock and the start time are also read by the streaming threads, which must not
	// take the state lock: Stop holds it while it waits for them.
	std::mutex m_clockLock;
	IReferenceClock *m_pClock = nullptr;
	REFERENCE_TIME m_tStart = 0;
	IFilterGraph *m_pGraph = nullptr;
	wchar_t m_name[MAX_FILTER_NAME] = {};
	CSourceStream *m_paStreams[kMaxPins] = {};
	int m_iPins = 0;
};
