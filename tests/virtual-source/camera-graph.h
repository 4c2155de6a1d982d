// A camera in Wine's real filter graph, connected as a capture application does it:
// ICaptureGraphBuilder2 renders the capture pin through the sample grabber into a null
// renderer, and the grabber reports every sample to `log`.
#pragma once

#include <dshow.h>
#include <qedit.h>

#include "sample-log.h"

// MinGW's headers declare the grabber's interfaces but not these classes, so they are
// spelled out here (under names of our own, the import library has symbols for them).
extern const CLSID kSampleGrabberClsid;
extern const CLSID kNullRendererClsid;

class CameraGraph
{
public:
	CameraGraph() = default;
	CameraGraph(const CameraGraph &) = delete;
	CameraGraph &operator=(const CameraGraph &) = delete;
	~CameraGraph();

	// Creates the graph and puts `camera`, the grabber and the renderer into it.
	HRESULT Build(IBaseFilter *camera);
	// Connects the camera's capture pin the way a capture application does.
	HRESULT Render();
	// Connects the camera's pin straight to the grabber, with `type` or (null) with the
	// first type both accept, then the grabber to the renderer.
	HRESULT ConnectWith(const AM_MEDIA_TYPE *type);

	HRESULT Run();
	HRESULT Pause();
	HRESULT Stop();
	// The graph's state as IMediaControl::GetState reports it, with its result.
	HRESULT State(OAFilterState *state);
	// Takes the reference clock away, so that the renderer shows samples on arrival.
	HRESULT RemoveClock();

	// The camera pin's IAMStreamConfig, found as applications find it.
	IAMStreamConfig *StreamConfig();
	IPin *CameraPin();
	IFilterGraph *Graph() { return graph; }

	SampleLog log;

private:
	IGraphBuilder *graph = nullptr;
	ICaptureGraphBuilder2 *builder = nullptr;
	IMediaControl *control = nullptr;
	IBaseFilter *camera = nullptr;
	IBaseFilter *grabber_filter = nullptr;
	ISampleGrabber *grabber = nullptr;
	IBaseFilter *renderer = nullptr;
	IAMStreamConfig *config = nullptr;
	IPin *camera_pin = nullptr;
};

// The first pin of `filter` with direction `direction`, referenced, or null.
IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION direction);
