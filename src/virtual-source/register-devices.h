// Registration of the devices: COM class keys and filter-mapper entries in the video and
// audio input device categories.
#pragma once

#include <windows.h>

#include "ring-layout.h"

// Registers or unregisters the audio device and cameras 1 to `camera_count` (1 to
// kCameraCount).
HRESULT register_devices(bool do_register, int camera_count);
