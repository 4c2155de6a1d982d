#include "source-stream.h"

#include <chrono>
#include <system_error>

#include "source.h"

CSourceStream::CSourceStream(HRESULT *phr, CSource *filter, const wchar_t *name)
    : CBaseOutputPin(name, filter)
{
	HRESULT hr = filter->AddPin(this);
	if (FAILED(hr))
		*phr = hr;
}

HRESULT CSourceStream::Active()
{
	HRESULT hr = CBaseOutputPin::Active();
	if (FAILED(hr))
		return hr;
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_stop = false;
		m_running = false;
		m_created = false;
	}
	try {
		m_thread = std::thread(&CSourceStream::ThreadProc, this);
	} catch (const std::system_error &) {
		CBaseOutputPin::Inactive();
		return E_OUTOFMEMORY;
	}
	{
		std::unique_lock<std::mutex> lock(m_lock);
		m_changed.wait(lock, [this] { return m_created; });
		hr = m_create_result;
	}
	if (FAILED(hr))
		Inactive();
	return hr;
}

HRESULT CSourceStream::Inactive()
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_stop = true;
	}
	m_changed.notify_all();
	// Decommitting makes a worker that waits for a free sample give up at once.
	HRESULT hr = CBaseOutputPin::Inactive();
	if (m_thread.joinable())
		m_thread.join();
	return hr;
}

void CSourceStream::SetRunning(bool running)
{
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_running = running;
	}
	m_changed.notify_all();
}

bool CSourceStream::SleepWhileRunning(DWORD ms)
{
	std::unique_lock<std::mutex> lock(m_lock);
	m_changed.wait_for(lock, std::chrono::milliseconds(ms),
			   [this] { return m_stop || !m_running; });
	return m_running && !m_stop;
}

HRESULT CSourceStream::StreamTime(REFERENCE_TIME *time)
{
	return m_pFilter->StreamTime(time);
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType *type)
{
	if (position < 0)
		return E_INVALIDARG;
	if (position > 0)
		return VFW_S_NO_MORE_ITEMS;
	return GetMediaType(type);
}

HRESULT CSourceStream::GetMediaType(CMediaType *)
{
	return E_UNEXPECTED;
}

HRESULT CSourceStream::OnThreadCreate()
{
	return S_OK;
}

HRESULT CSourceStream::OnThreadDestroy()
{
	return S_OK;
}

void CSourceStream::OnThreadPause() {}

void CSourceStream::ThreadProc()
{
	HRESULT hr = OnThreadCreate();
	{
		std::lock_guard<std::mutex> lock(m_lock);
		m_create_result = hr;
		m_created = true;
	}
	m_changed.notify_all();
	if (SUCCEEDED(hr))
		DoBufferProcessingLoop();
	// A stream that ended early keeps its state until the filter stops, so that
	// OnThreadDestroy always marks the end of the streaming period.
	{
		std::unique_lock<std::mutex> lock(m_lock);
		m_changed.wait(lock, [this] { return m_stop; });
	}
	OnThreadDestroy();
}

void CSourceStream::DoBufferProcessingLoop()
{
	while (WaitForRun()) {
		IMediaSample *sample = nullptr;
		if (FAILED(GetDeliveryBuffer(&sample)))
			return;
		HRESULT hr = FillBuffer(sample);
		if (hr == S_OK)
			hr = Deliver(sample);
		else if (hr == S_FALSE)
			hr = S_OK;
		sample->Release();
		// S_FALSE from downstream means it wants no more samples; a failure means it
		// cannot take them.
		if (hr != S_OK)
			return;
	}
}

bool CSourceStream::WaitForRun()
{
	std::unique_lock<std::mutex> lock(m_lock);
	if (!m_running && !m_stop) {
		// A live source that is paused holds on to nothing it does not need.
		lock.unlock();
		OnThreadPause();
		lock.lock();
	}
	m_changed.wait(lock, [this] { return m_running || m_stop; });
	return !m_stop;
}
