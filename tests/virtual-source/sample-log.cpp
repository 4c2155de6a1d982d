/*
 * Records what the sample grabber delivers and lets a test thread wait on it. SampleCB measures a
 * sample outside the lock, then under it updates the last live picture, runs the inspector,
 * appends the record and finally wakes WaitFor. One non-recursive mutex guards the shared state,
 * so an inspector that calls Records() would deadlock.
 */
#include "sample-log.h"

#include <algorithm>
#include <chrono>

#include "device-clock.h"

STDMETHODIMP SampleLog::QueryInterface(REFIID riid, void **ppv)
{
	if (!ppv)
		return E_POINTER;
	if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
		*ppv = static_cast<ISampleGrabberCB *>(this);
		return S_OK;
	}
	*ppv = nullptr;
	return E_NOINTERFACE;
}

STDMETHODIMP SampleLog::SampleCB(double, IMediaSample *sample)
{
	SampleRecord record;
	record.arrival = clock_elapsed(0);
	sample->GetTime(&record.start, &record.end);
	record.length = sample->GetActualDataLength();
	record.size = sample->GetSize();
	record.sync_point = sample->IsSyncPoint() == S_OK;
	record.discontinuity = sample->IsDiscontinuity() == S_OK;
	BYTE *data = nullptr;
	sample->GetPointer(&data);
	record.grey = record.length > 0 &&
		      std::all_of(data, data + record.length, [](BYTE b) { return b == 127; });
	DWORD hold = 0;
	{
		std::lock_guard<std::mutex> guard(lock);
		if (!record.grey)
			last_live.assign(data, data + record.length);
		if (inspector)
			inspector(data, record.length, record);
		records.push_back(record);
		// Takes the one-shot hold and resets it to 0: with 2000 and hold_each_ms 45, this sample
		// sleeps 2000 ms, the next 45.
		std::swap(hold, hold_ms);
		hold = std::max(hold, hold_each_ms);
	}
	arrived.notify_all();
	// Sleeps with the lock released, so the test thread can still read records meanwhile.
	if (hold)
		Sleep(hold);
	return S_OK;
}

std::vector<SampleRecord> SampleLog::Records()
{
	std::lock_guard<std::mutex> guard(lock);
	return records;
}

bool SampleLog::WaitFor(const SampleCondition &done, double seconds)
{
	// The condition runs under this lock and must use the records it is given.
	std::unique_lock<std::mutex> guard(lock);
	return arrived.wait_for(guard, std::chrono::duration<double>(seconds),
				[&] { return done(records); });
}

std::vector<uint8_t> SampleLog::LastLivePicture()
{
	std::lock_guard<std::mutex> guard(lock);
	return last_live;
}

void SampleLog::HoldNext(DWORD ms)
{
	std::lock_guard<std::mutex> guard(lock);
	hold_ms = ms;
}

void SampleLog::HoldEach(DWORD ms)
{
	std::lock_guard<std::mutex> guard(lock);
	hold_each_ms = ms;
}

void SampleLog::Inspect(std::function<void(const BYTE *, long, const SampleRecord &)> function)
{
	// Waits out a running inspector, so once replaced its captures may be destroyed.
	std::lock_guard<std::mutex> guard(lock);
	inspector = std::move(function);
}

size_t count_live(const std::vector<SampleRecord> &records)
{
	return size_t(std::count_if(records.begin(), records.end(),
				    [](const SampleRecord &r) { return !r.grey; }));
}

size_t count_grey(const std::vector<SampleRecord> &records)
{
	return records.size() - count_live(records);
}
