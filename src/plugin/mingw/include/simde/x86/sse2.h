// libobs's util/sse-intrin.h reaches for SIMDe's SSE2 wherever the compiler is not MSVC.
// On x86 MinGW SSE2 is native, so the intrinsics come from the compiler itself.
#pragma once

#include <emmintrin.h>
