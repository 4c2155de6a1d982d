// One capture device in a filter graph, as a conferencing application uses it: the
// capture graph builder connects the device's capture pin through the sample grabber to
// a null renderer, and the grabber hands every sample to us on the device's streaming
// thread.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include <cstdint>
#include <mutex>
#include <condition_variable>
#include <vector>

// MinGW's headers declare the grabber's interfaces but not these classes.
extern const CLSID kSampleGrabberClsid;
extern const CLSID kNullRendererClsid;

struct CapturedSample {
	REFERENCE_TIME start = 0;
	REFERENCE_TIME stop = 0;
	bool timed = false;
	uint64_t arrival = 0; // when it reached us, in 100-ns units of the performance counter
	long size = 0;        // the buffer's size; data holds its actual length
	std::vector<uint8_t> data;
};

class CaptureGraph : public ISampleGrabberCB
{
public:
	CaptureGraph() = default;
	CaptureGraph(const CaptureGraph &) = delete;
	CaptureGraph &operator=(const CaptureGraph &) = delete;
	~CaptureGraph();

	// A new graph with `device`, the grabber (taking `major` only) and the renderer,
	// not yet connected, so that the device can still be configured.
	HRESULT Build(IBaseFilter *device, REFGUID major);
	// Connects the device's capture pin as a capture application does.
	HRESULT Render();
	// Connects the device's pin to the grabber with exactly `type`, then the grabber to
	// the renderer.
	HRESULT ConnectWith(const AM_MEDIA_TYPE *type);

	HRESULT Run();
	HRESULT Stop();

	IPin *DevicePin() const { return device_pin; }
	// The device pin's interface `iid`, found as applications find it, or null.
	template <typename T>
	T *Find(REFIID iid)
	{
		void *found = nullptr;
		builder->FindInterface(&PIN_CATEGORY_CAPTURE, &major, device, iid, &found);
		return static_cast<T *>(found);
	}
	// The type the device's pin is connected with (the caller frees its format).
	HRESULT ConnectedType(AM_MEDIA_TYPE *type);

	std::vector<CapturedSample> Samples();
	// Waits until `count` samples have arrived or `seconds` have passed.
	bool WaitFor(size_t count, double seconds);

	// ISampleGrabberCB; the graph holds this object only while we hold the graph.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override { return 2; }
	STDMETHODIMP_(ULONG) Release() override { return 1; }
	STDMETHODIMP SampleCB(double time, IMediaSample *sample) override;
	STDMETHODIMP BufferCB(double, BYTE *, long) override { return E_NOTIMPL; }

private:
	GUID major = GUID_NULL;
	IGraphBuilder *graph = nullptr;
	ICaptureGraphBuilder2 *builder = nullptr;
	IMediaControl *control = nullptr;
	IBaseFilter *device = nullptr;
	IPin *device_pin = nullptr;
	IBaseFilter *grabber_filter = nullptr;
	ISampleGrabber *grabber = nullptr;
	IBaseFilter *renderer = nullptr;

	std::mutex lock;
	std::condition_variable arrived;
	std::vector<CapturedSample> samples;
};

// The first pin of `filter` in `direction`, referenced, or null.
IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction);

// The performance counter in 100-ns units, the clock of CapturedSample::arrival.
uint64_t performance_clock();
