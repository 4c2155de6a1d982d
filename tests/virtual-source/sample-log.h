// What a client receives: the sample grabber calls SampleCB on the camera's worker
// thread for every sample, and the test looks at the records from its own thread.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct SampleRecord {
	REFERENCE_TIME start = 0;
	REFERENCE_TIME end = 0;
	uint64_t arrival = 0; // device clock when the client got it
	long length = 0;      // actual data length
	long size = 0;        // buffer size
	bool grey = false;    // every byte 127
	bool sync_point = false;
	bool discontinuity = false;
};

// A condition on everything received so far.
using SampleCondition = std::function<bool(const std::vector<SampleRecord> &)>;

class SampleLog : public ISampleGrabberCB
{
public:
	// Lives as long as the graph that calls it; the counts are not used.
	STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
	STDMETHODIMP_(ULONG) AddRef() override { return 2; }
	STDMETHODIMP_(ULONG) Release() override { return 1; }

	STDMETHODIMP SampleCB(double time, IMediaSample *sample) override;
	STDMETHODIMP BufferCB(double, BYTE *, long) override { return E_NOTIMPL; }

	std::vector<SampleRecord> Records();
	// Polls nothing: wakes with every sample until `done` holds or `seconds` passed.
	bool WaitFor(const SampleCondition &done, double seconds);
	// Bytes of the newest sample that was not grey.
	std::vector<uint8_t> LastLivePicture();
	// The next sample is kept by the client (its callback returns late) for `ms`.
	void HoldNext(DWORD ms);
	// Every sample from now on is kept for `ms`, as by a client slower than the camera.
	void HoldEach(DWORD ms);
	// Called for every sample with its bytes, on the worker thread.
	void Inspect(std::function<void(const BYTE *, long, const SampleRecord &)> inspector);

private:
	std::mutex lock;
	std::condition_variable arrived;
	std::vector<SampleRecord> records;
	std::vector<uint8_t> last_live;
	DWORD hold_ms = 0;
	DWORD hold_each_ms = 0;
	std::function<void(const BYTE *, long, const SampleRecord &)> inspector;
};

// Counting helpers for the records.
size_t count_live(const std::vector<SampleRecord> &records);
size_t count_grey(const std::vector<SampleRecord> &records);
