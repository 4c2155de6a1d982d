#include "flip-graph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cstdio>

// Frees what a failed build left behind; the graph owns both filter contexts.
static bool flip_graph_fail(flip_graph *flip, AVFilterInOut *outputs, AVFilterInOut *inputs)
{
	avfilter_inout_free(&outputs);
	avfilter_inout_free(&inputs);
	avfilter_graph_free(&flip->graph);
	flip->source = nullptr;
	flip->sink = nullptr;
	return false;
}

bool flip_graph_init(flip_graph *flip, uint32_t width, uint32_t height, int32_t pixel_format)
{
	if (flip->ready)
		return false;

	const AVFilter *buffer = avfilter_get_by_name("buffer");
	const AVFilter *buffersink = avfilter_get_by_name("buffersink");
	AVFilterInOut *outputs = avfilter_inout_alloc();
	AVFilterInOut *inputs = avfilter_inout_alloc();
	flip->graph = avfilter_graph_alloc();
	if (!buffer || !buffersink || !outputs || !inputs || !flip->graph)
		return flip_graph_fail(flip, outputs, inputs);

	// The graph never sees timestamps (the output keeps the host's own), so a fixed time
	// base does; square pixels because the host's frames have them.
	char args[128];
	snprintf(args, sizeof(args),
		 "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
		 static_cast<int>(width), static_cast<int>(height), pixel_format, 1, 30, 1, 1);
	if (avfilter_graph_create_filter(&flip->source, buffer, "in", args, nullptr, flip->graph) <
	    0)
		return flip_graph_fail(flip, outputs, inputs);
	if (avfilter_graph_create_filter(&flip->sink, buffersink, "out", nullptr, nullptr,
					 flip->graph) < 0)
		return flip_graph_fail(flip, outputs, inputs);

	// The ring only takes frames in its own format. "hflip" cannot work on the packed
	// 4:2:2 formats, and left alone the graph would then hand back its converted frames;
	// pinning the sink to the input format makes it convert back instead.
	const int sink_formats[] = {pixel_format, AV_PIX_FMT_NONE};
	if (av_opt_set_int_list(flip->sink, "pix_fmts", sink_formats, AV_PIX_FMT_NONE,
				AV_OPT_SEARCH_CHILDREN) < 0)
		return flip_graph_fail(flip, outputs, inputs);

	outputs->name = av_strdup("in");
	outputs->filter_ctx = flip->source;
	outputs->pad_idx = 0;
	outputs->next = nullptr;
	inputs->name = av_strdup("out");
	inputs->filter_ctx = flip->sink;
	inputs->pad_idx = 0;
	inputs->next = nullptr;
	if (avfilter_graph_parse_ptr(flip->graph, "hflip", &inputs, &outputs, nullptr) < 0)
		return flip_graph_fail(flip, outputs, inputs);
	avfilter_inout_free(&outputs);
	avfilter_inout_free(&inputs);
	if (avfilter_graph_config(flip->graph, nullptr) < 0)
		return flip_graph_fail(flip, nullptr, nullptr);

	flip->in_frame = av_frame_alloc();
	flip->out_frame = av_frame_alloc();
	if (!flip->in_frame || !flip->out_frame) {
		av_frame_free(&flip->in_frame);
		av_frame_free(&flip->out_frame);
		return flip_graph_fail(flip, nullptr, nullptr);
	}
	flip->in_frame->width = static_cast<int>(width);
	flip->in_frame->height = static_cast<int>(height);
	flip->in_frame->format = pixel_format;
	flip->ready = true;
	return true;
}

bool flip_graph_process(flip_graph *flip, uint8_t *const planes[kFlipPlanes],
			const uint32_t line_sizes[kFlipPlanes])
{
	if (!flip->ready)
		return false;
	for (int i = 0; i < kFlipPlanes; i++) {
		flip->in_frame->data[i] = planes[i];
		flip->in_frame->linesize[i] = static_cast<int>(line_sizes[i]);
	}
	// The input frame has no buffers, so the source copies the picture into buffers of
	// its own; the caller's planes are not needed once this returns.
	if (av_buffersrc_add_frame(flip->source, flip->in_frame) < 0)
		return false;
	return av_buffersink_get_frame(flip->sink, flip->out_frame) >= 0;
}

void flip_graph_unref(flip_graph *flip)
{
	if (!flip->ready)
		return;
	for (int i = 0; i < kFlipPlanes; i++) {
		flip->in_frame->data[i] = nullptr;
		flip->in_frame->linesize[i] = 0;
	}
	av_frame_unref(flip->out_frame);
}

bool flip_graph_release(flip_graph *flip)
{
	if (!flip->ready)
		return false;
	av_frame_free(&flip->out_frame);
	av_frame_free(&flip->in_frame);
	avfilter_graph_free(&flip->graph);
	flip->source = nullptr;
	flip->sink = nullptr;
	flip->ready = false;
	return true;
}
