// The server's devices: the rows of g_Templates and the pin records the filter mapper
// lists them with.
#pragma once

#include "class-factory.h"

#include "ring-layout.h"

// The cameras come first, in order, so that the first n cameras are rows 0 to n - 1;
// the microphone follows them.
constexpr int kAudioRow = kCameraCount;

// The mapper's one pin per device, named "Output" (the created devices name their pins
// "Video" and "Audio").
extern const AMOVIESETUP_PIN video_pin_record;
extern const AMOVIESETUP_PIN audio_pin_record;
