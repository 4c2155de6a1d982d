/*
 * Builds a DirectShow graph of camera, sample grabber and null renderer, and drives it for the
 * tests. Build must succeed first, then Render or ConnectWith joins the pins, then Run, Pause and
 * Stop control the streaming. Samples reach the tests through the callback into `log`. The object
 * owns every interface it stores, including the ones its accessors return, and the destructor
 * gives them all back.
 */
#include "camera-graph.h"

const CLSID kSampleGrabberClsid = {
	0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const CLSID kNullRendererClsid = {
	0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

namespace
{

// Takes the pointer by reference to null it, so releasing twice or releasing a member never filled
// does nothing.
template <typename T>
void release(T *&pointer)
{
	if (pointer)
		pointer->Release();
	pointer = nullptr;
}

} // namespace

CameraGraph::~CameraGraph()
{
	// Streaming ends before any filter is released. `log` is a member and so outlives this body,
	// which matters because the grabber was given its address.
	if (control)
		control->Stop();
	release(camera_pin);
	release(config);
	release(grabber);
	release(grabber_filter);
	release(renderer);
	release(camera);
	release(control);
	release(builder);
	release(graph);
}

// Each step runs only if the one before succeeded. After a failure the pointers obtained so far
// stay in their members for the destructor. Call it once per object, since a second call would
// overwrite them.
HRESULT CameraGraph::Build(IBaseFilter *camera_filter)
{
	HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IGraphBuilder, reinterpret_cast<void **>(&graph));
	if (SUCCEEDED(hr))
		hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
				      IID_ICaptureGraphBuilder2,
				      reinterpret_cast<void **>(&builder));
	if (SUCCEEDED(hr))
		hr = builder->SetFiltergraph(graph);
	if (SUCCEEDED(hr))
		hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&control));
	if (SUCCEEDED(hr))
		hr = CoCreateInstance(kSampleGrabberClsid, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IBaseFilter, reinterpret_cast<void **>(&grabber_filter));
	if (SUCCEEDED(hr))
		hr = grabber_filter->QueryInterface(IID_ISampleGrabber,
						    reinterpret_cast<void **>(&grabber));
	if (SUCCEEDED(hr))
		hr = CoCreateInstance(kNullRendererClsid, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IBaseFilter, reinterpret_cast<void **>(&renderer));
	if (FAILED(hr))
		return hr;

	camera = camera_filter;
	// The graph object keeps its own reference, so the caller may release the camera right after
	// Build.
	camera->AddRef();
	// Only major type and subtype are set, which fixes YUY2 but leaves size and rate open.
	AM_MEDIA_TYPE wanted = {};
	wanted.majortype = MEDIATYPE_Video;
	wanted.subtype = MEDIASUBTYPE_YUY2;
	grabber->SetMediaType(&wanted);
	grabber->SetBufferSamples(FALSE);
	grabber->SetOneShot(FALSE);
	// Method 0 selects SampleCB, which receives the media sample itself and not just a copied
	// buffer.
	grabber->SetCallback(&log, 0);
	hr = graph->AddFilter(camera, L"Tevra-Camera");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(grabber_filter, L"Grabber");
	if (SUCCEEDED(hr))
		hr = graph->AddFilter(renderer, L"Renderer");
	return hr;
}

HRESULT CameraGraph::Render()
{
	return builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera,
				     grabber_filter, renderer);
}

HRESULT CameraGraph::ConnectWith(const AM_MEDIA_TYPE *type)
{
	IPin *grabber_in = find_pin(grabber_filter, PINDIR_INPUT);
	IPin *grabber_out = find_pin(grabber_filter, PINDIR_OUTPUT);
	IPin *renderer_in = find_pin(renderer, PINDIR_INPUT);
	// ConnectDirect inserts no other filters. The camera side comes first, so that the grabber has
	// an input type when its output is connected.
	HRESULT hr = graph->ConnectDirect(CameraPin(), grabber_in, type);
	if (SUCCEEDED(hr))
		hr = graph->ConnectDirect(grabber_out, renderer_in, nullptr);
	// The three pins from find_pin are references of this call and are released on failure too.
	// CameraPin's pin belongs to the object and is not.
	release(grabber_in);
	release(grabber_out);
	release(renderer_in);
	return hr;
}

HRESULT CameraGraph::Run()
{
	return control->Run();
}

HRESULT CameraGraph::Pause()
{
	return control->Pause();
}

HRESULT CameraGraph::Stop()
{
	return control->Stop();
}

HRESULT CameraGraph::State(OAFilterState *state)
{
	// Waits up to 2000 ms for a pending state change, so a test can see an intermediate state in
	// the result.
	return control->GetState(2000, state);
}

HRESULT CameraGraph::RemoveClock()
{
	IMediaFilter *filter = nullptr;
	HRESULT hr = graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void **>(&filter));
	if (FAILED(hr))
		return hr;
	hr = filter->SetSyncSource(nullptr);
	filter->Release();
	return hr;
}

// Looked up once and kept; the caller must not release it. A lookup that left null is tried again
// on the next call.
IAMStreamConfig *CameraGraph::StreamConfig()
{
	if (!config)
		builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera,
				       IID_IAMStreamConfig, reinterpret_cast<void **>(&config));
	return config;
}

// Cached and owned like StreamConfig's result, unlike a pin that comes straight from find_pin.
IPin *CameraGraph::CameraPin()
{
	if (!camera_pin)
		camera_pin = find_pin(camera, PINDIR_OUTPUT);
	return camera_pin;
}

IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction)
{
	IEnumPins *pins = nullptr;
	if (FAILED(filter->EnumPins(&pins)))
		return nullptr;
	IPin *pin = nullptr;
	while (pins->Next(1, &pin, nullptr) == S_OK) {
		PIN_DIRECTION d;
		if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
			break;
		// A pin that does not match is released and nulled, so running off the end returns null; a
		// match leaves the loop with its reference kept.
		pin->Release();
		pin = nullptr;
	}
	pins->Release();
	return pin;
}
