// The host of the virtual output's tests: libobs in the test process, whose output
// channel 0 shows a picture that is not symmetric, so that a mirrored frame can be told
// from a plain one.
#pragma once

#include "libobs-host.h"

// The picture is scaled down from the canvas, and its width is not a multiple of
// FFmpeg's buffer alignment, so mirrored frames come back with padded rows.
constexpr uint32_t kCanvasWidth = 400;
constexpr uint32_t kCanvasHeight = 224;
constexpr uint32_t kOutputWidth = 200;
constexpr uint32_t kOutputHeight = 112;

class OutputHost : public LibobsHost
{
public:
	OutputHost();
	void SetUp() override;
	void TearDown() override;
};
