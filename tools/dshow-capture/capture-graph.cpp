/*
 * Wires the device, the grabber and the null renderer into a graph and steers it through its media
 * control. Build comes first, since the other methods use the interfaces it creates; then Render
 * or ConnectWith joins the pins, and Run starts samples flowing to the log. Both Stop and the
 * destructor stop the graph before they let go of the log.
 */
#include "capture-graph.h"

const CLSID kSampleGrabberClsid = {
	0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRendererClsid = {
	0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

namespace
{

template <typename T>
HRESULT create(REFCLSID clsid, REFIID iid, ComPtr<T> *object)
{
	return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object->PutVoid());
}

} // namespace

CaptureGraph::~CaptureGraph()
{
	if (control)
		control->Stop();
	log.LetGo();
}

HRESULT CaptureGraph::Build(IBaseFilter *device_filter, REFGUID major_type)
{
	// Kept because Render and Find later search the device by the same type.
	major = major_type;
	HRESULT hr = create(CLSID_FilterGraph, IID_IGraphBuilder, &graph);
	if (SUCCEEDED(hr))
		hr = create(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2, &builder);
	if (SUCCEEDED(hr))
		hr = builder->SetFiltergraph(graph.Get());
	if (SUCCEEDED(hr))
		hr = graph->QueryInterface(IID_IMediaControl, control.PutVoid());
	if (SUCCEEDED(hr))
		hr = create(kSampleGrabberClsid, IID_IBaseFilter, &grabber_filter);
	if (SUCCEEDED(hr))
		hr = grabber_filter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid());
	if (SUCCEEDED(hr))
		hr = create(kNullRendererClsid, IID_IBaseFilter, &renderer);
	if (FAILED(hr))
		return hr;

	// This takes a reference of its own, so the caller may release the device after Build.
	device.Share(device_filter);
	*device_pin.Put() = find_pin(device.Get(), PINDIR_OUTPUT);
	// Only the major type is set, which leaves subtype and format open to negotiation.
	AM_MEDIA_TYPE wanted = {};
	wanted.majortype = major;
	grabber->SetMediaType(&wanted);
	grabber->SetBufferSamples(FALSE);
	grabber->SetOneShot(FALSE);
	// Method 0 selects SampleCB, which receives the media sample itself, with its times, rather
	// than a copied buffer.
	grabber->SetCallback(&log, 0);
	hr = graph->AddFilter(device.Get(), L"Device");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(grabber_filter.Get(), L"Grabber");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(renderer.Get(), L"Renderer");
	return hr;
}

HRESULT CaptureGraph::Render()
{
	return builder->RenderStream(&PIN_CATEGORY_CAPTURE, &major, device.Get(),
				     grabber_filter.Get(), renderer.Get());
}

HRESULT CaptureGraph::ConnectWith(const AM_MEDIA_TYPE *type)
{
	ComPtr<IPin> grabber_in, grabber_out, renderer_in;
	*grabber_in.Put() = find_pin(grabber_filter.Get(), PINDIR_INPUT);
	*grabber_out.Put() = find_pin(grabber_filter.Get(), PINDIR_OUTPUT);
	*renderer_in.Put() = find_pin(renderer.Get(), PINDIR_INPUT);
	// The input side goes first, because the grabber's output offers the type its input was
	// connected with. ConnectDirect puts no converter in between.
	HRESULT hr = graph->ConnectDirect(device_pin.Get(), grabber_in.Get(), type);
	if (SUCCEEDED(hr))
		hr = graph->ConnectDirect(grabber_out.Get(), renderer_in.Get(), nullptr);
	return hr;
}

HRESULT CaptureGraph::Run()
{
	return control->Run();
}

HRESULT CaptureGraph::Pause()
{
	return control->Pause();
}

HRESULT CaptureGraph::Stop()
{
	const HRESULT hr = control->Stop();
	log.LetGo();
	return hr;
}

HRESULT CaptureGraph::State(OAFilterState *state)
{
	// Waits up to two seconds for a pending state change to finish.
	return control->GetState(2000, state);
}

HRESULT CaptureGraph::RemoveClock()
{
	ComPtr<IMediaFilter> filter;
	HRESULT hr = graph->QueryInterface(IID_IMediaFilter, filter.PutVoid());
	if (SUCCEEDED(hr))
		hr = filter->SetSyncSource(nullptr);
	return hr;
}

HRESULT CaptureGraph::DefaultClock()
{
	return graph->SetDefaultSyncSource();
}

IAMStreamConfig *CaptureGraph::StreamConfig()
{
	// A failed search leaves config null, so the next call searches again.
	if (!config)
		*config.Put() = Find<IAMStreamConfig>(IID_IAMStreamConfig);
	return config.Get();
}

HRESULT CaptureGraph::ConnectedType(AM_MEDIA_TYPE *type)
{
	return device_pin ? device_pin->ConnectionMediaType(type) : E_POINTER;
}

IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction)
{
	ComPtr<IEnumPins> pins;
	if (FAILED(filter->EnumPins(pins.Put())))
		return nullptr;
	IPin *pin = nullptr;
	while (pins->Next(1, &pin, nullptr) == S_OK) {
		PIN_DIRECTION found;
		// The reference from Next passes to the caller here; a pin of the other direction is
		// released below.
		if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
			return pin;
		pin->Release();
	}
	return nullptr;
}
