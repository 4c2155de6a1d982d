// libobs's util/threading.h takes its Windows half from this file, which the host's
// headers leave out: their Windows half is written for MSVC's intrinsics. MinGW's GCC
// has the builtins and the POSIX threads (winpthreads) of the POSIX half.
#pragma once

#include <util/threading-posix.h>
