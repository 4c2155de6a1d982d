// One capture device in Wine's (or Windows') filter graph, connected as a capture
// application does it: the capture graph builder renders the device's capture pin through
// the sample grabber into a null renderer, and the grabber reports every sample to `log`
// on the device's streaming thread. The tool and the tests capture through it alike.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include "com-ptr.h"
#include "sample-log.h"

// MinGW's headers declare the grabber's interfaces but not these classes, so they are
// spelled out here (under names of our own, the import library has symbols for them).
extern const CLSID kSampleGrabberClsid;
extern const CLSID kNullRendererClsid;

class CaptureGraph
{
public:
	CaptureGraph() = default;
	CaptureGraph(const CaptureGraph &) = delete;
	CaptureGraph &operator=(const CaptureGraph &) = delete;
	// Stops the graph first.
	~CaptureGraph();

	// A new graph with `device`, the grabber (taking `major` only) and the renderer,
	// not yet connected, so that the device can still be configured.
	HRESULT Build(IBaseFilter *device, REFGUID major = MEDIATYPE_Video);
	// Connects the device's capture pin as a capture application does.
	HRESULT Render();
	// Connects the device's pin straight to the grabber, with `type` or (null) with the
	// first type both accept, then the grabber to the renderer.
	HRESULT ConnectWith(const AM_MEDIA_TYPE *type);

	HRESULT Run();
	HRESULT Pause();
	HRESULT Stop();
	// The graph's state as IMediaControl::GetState reports it, with its result.
	HRESULT State(OAFilterState *state);
	// Takes the reference clock away, so that the renderer shows samples on arrival.
	HRESULT RemoveClock();
	// Gives the graph its default reference clock (again).
	HRESULT DefaultClock();

	IPin *DevicePin() const { return device_pin.Get(); }
	IFilterGraph *Graph() const { return graph.Get(); }
	// The device pin's interface `iid`, found as applications find it, or null; the
	// caller releases it.
	template <typename T>
	T *Find(REFIID iid)
	{
		void *found = nullptr;
		builder->FindInterface(&PIN_CATEGORY_CAPTURE, &major, device.Get(), iid, &found);
		return static_cast<T *>(found);
	}
	// The device pin's IAMStreamConfig, held by the graph.
	IAMStreamConfig *StreamConfig();
	// The type the device's pin is connected with (the caller frees its format).
	HRESULT ConnectedType(AM_MEDIA_TYPE *type);

	SampleLog log;

private:
	GUID major = GUID_NULL;
	ComPtr<IGraphBuilder> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;
	ComPtr<IBaseFilter> device;
	ComPtr<IPin> device_pin;
	ComPtr<IBaseFilter> grabber_filter;
	ComPtr<ISampleGrabber> grabber;
	ComPtr<IBaseFilter> renderer;
	ComPtr<IAMStreamConfig> config;
};

// The first pin of `filter` in `direction`, referenced, or null.
IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction);
