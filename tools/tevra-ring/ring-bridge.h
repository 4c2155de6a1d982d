// tevra-ring bridge, for Windows programs under Wine on a Linux machine: republishes each
// ring that a Linux writer has in /dev/shm under its Win32 mapping name, read only, so
// that the capture devices inside a Windows client read the very pages the Linux writer
// fills. It follows the writer as it stops and starts again, until it is stopped itself
// (or for --seconds).
#pragma once

#include "tool-options.h"

int ring_bridge(const ToolOptions &options);
