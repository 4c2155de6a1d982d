// tevra-ring pipewire, on Linux: the PipeWire devices fed from the rings instead of from
// the host, so that Linux apps can see what any ring writer writes (tevra-ring feed, or a
// Windows host under Wine through shared memory) without OBS Studio. It follows each
// writer as it stops and starts again, until it is stopped itself (or for --seconds).
#pragma once

#include "tool-options.h"

int ring_pipewire(const ToolOptions &options);
