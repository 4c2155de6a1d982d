#include "capture-graph.h"

#include <chrono>

const CLSID kSampleGrabberClsid = {
	0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRendererClsid = {
	0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

namespace
{

template <typename T>
void release(T *&pointer)
{
	if (pointer)
		pointer->Release();
	pointer = nullptr;
}

template <typename T>
HRESULT create(REFCLSID clsid, REFIID iid, T **object)
{
	return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid,
				reinterpret_cast<void **>(object));
}

} // namespace

CaptureGraph::~CaptureGraph()
{
	if (control)
		control->Stop();
	release(device_pin);
	release(grabber);
	release(grabber_filter);
	release(renderer);
	release(device);
	release(control);
	release(builder);
	release(graph);
}

HRESULT CaptureGraph::Build(IBaseFilter *device_filter, REFGUID major_type)
{
	major = major_type;
	HRESULT hr = create(CLSID_FilterGraph, IID_IGraphBuilder, &graph);
	if (SUCCEEDED(hr))
		hr = create(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, &builder);
	if (SUCCEEDED(hr))
		hr = builder->SetFiltergraph(graph);
	if (SUCCEEDED(hr))
		hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control));
	if (SUCCEEDED(hr))
		hr = create(kSampleGrabberClsid, IID_IBaseFilter, &grabber_filter);
	if (SUCCEEDED(hr))
		hr = grabber_filter->QueryInterface(IID_ISampleGrabber,
						    reinterpret_cast<void **>(&grabber));
	if (SUCCEEDED(hr))
		hr = create(kNullRendererClsid, IID_IBaseFilter, &renderer);
	if (FAILED(hr))
		return hr;

	device = device_filter;
	device->AddRef();
	device_pin = find_pin(device, PINDIR_OUTPUT);
	AM_MEDIA_TYPE wanted = {};
	wanted.majortype = major;
	grabber->SetMediaType(&wanted);
	grabber->SetBufferSamples(FALSE);
	grabber->SetOneShot(FALSE);
	grabber->SetCallback(this, 0);
	hr = graph->AddFilter(device, L"Device");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(grabber_filter, L"Grabber");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(renderer, L"Renderer");
	return hr;
}

HRESULT CaptureGraph::Render()
{
	return builder->RenderStream(&PIN_CATEGORY_CAPTURE, &major, device, grabber_filter,
				     renderer);
}

HRESULT CaptureGraph::ConnectWith(const AM_MEDIA_TYPE *type)
{
	IPin *grabber_in = find_pin(grabber_filter, PINDIR_INPUT);
	IPin *grabber_out = find_pin(grabber_filter, PINDIR_OUTPUT);
	IPin *renderer_in = find_pin(renderer, PINDIR_INPUT);
	HRESULT hr = graph->ConnectDirect(device_pin, grabber_in, type);
	if (SUCCEEDED(hr))
		hr = graph->ConnectDirect(grabber_out, renderer_in, nullptr);
	release(grabber_in);
	release(grabber_out);
	release(renderer_in);
	return hr;
}

HRESULT CaptureGraph::Run()
{
	return control->Run();
}

HRESULT CaptureGraph::Stop()
{
	return control->Stop();
}

HRESULT CaptureGraph::ConnectedType(AM_MEDIA_TYPE *type)
{
	return device_pin ? device_pin->ConnectionMediaType(type) : E_POINTER;
}

std::vector<CapturedSample> CaptureGraph::Samples()
{
	std::lock_guard<std::mutex> guard(lock);
	return samples;
}

bool CaptureGraph::WaitFor(size_t count, double seconds)
{
	std::unique_lock<std::mutex> guard(lock);
	return arrived.wait_for(guard, std::chrono::duration<double>(seconds),
				[&] { return samples.size() >= count; });
}

STDMETHODIMP CaptureGraph::QueryInterface(REFIID riid, void **ppv)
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

STDMETHODIMP CaptureGraph::SampleCB(double, IMediaSample *sample)
{
	CapturedSample record;
	record.arrival = performance_clock();
	record.timed = SUCCEEDED(sample->GetTime(&record.start, &record.stop));
	record.size = sample->GetSize();
	BYTE *data = nullptr;
	const long length = sample->GetActualDataLength();
	if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0)
		record.data.assign(data, data + length);
	{
		std::lock_guard<std::mutex> guard(lock);
		samples.push_back(std::move(record));
	}
	arrived.notify_all();
	return S_OK;
}

IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction)
{
	IEnumPins *pins = nullptr;
	if (FAILED(filter->EnumPins(&pins)))
		return nullptr;
	IPin *pin = nullptr;
	while (pins->Next(1, &pin, nullptr) == S_OK) {
		PIN_DIRECTION found;
		if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
			break;
		release(pin);
	}
	pins->Release();
	return pin;
}

uint64_t performance_clock()
{
	LARGE_INTEGER counter, frequency;
	QueryPerformanceCounter(&counter);
	QueryPerformanceFrequency(&frequency);
	return uint64_t(double(counter.QuadPart) * 1e7 / double(frequency.QuadPart));
}
