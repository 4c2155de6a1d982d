// Left-to-right mirror of raw video frames through FFmpeg's "hflip" filter. The graph is
// built once per run of the virtual output for that run's size and pixel format; it
// knows nothing of rings or of the host.
#pragma once

#include <cstdint>

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

// Number of plane pointers and line sizes a frame carries, as in libobs and FFmpeg.
constexpr int kFlipPlanes = 8;

struct flip_graph {
	// Every operation but init does nothing while this is false.
	bool ready;
	// Holds a reference to the mirrored picture between process and unref.
	AVFrame *out_frame;
	// Wraps the caller's planes for the source; owns no pixel buffers.
	AVFrame *in_frame;
	AVFilterGraph *graph;
	AVFilterContext *sink;
	AVFilterContext *source;
};

// Builds the graph for frames of this size and FFmpeg pixel format. Refused while the
// graph is ready, so a running graph is never replaced under its user.
bool flip_graph_init(flip_graph *flip, uint32_t width, uint32_t height, int32_t pixel_format);

// Mirrors one frame. True when a mirrored frame came out: out_frame's planes and line
// sizes then describe it, in the input's size and pixel format, until flip_graph_unref.
bool flip_graph_process(flip_graph *flip, uint8_t *const planes[kFlipPlanes],
			const uint32_t line_sizes[kFlipPlanes]);

// Drops the reference that flip_graph_process took.
void flip_graph_unref(flip_graph *flip);

// Frees the graph and both frames; false when the graph was not ready.
bool flip_graph_release(flip_graph *flip);
