// Media types in task memory, the way DirectShow hands them between objects: the format
// block and the structure itself are CoTaskMemAlloc'd, and pUnk holds a reference.
#pragma once

#include <dshow.h>
#include <mmreg.h>

// A task-memory copy of `source` with its own format block, or null when out of memory.
AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *source);

// Frees a type made by CreateMediaType (or handed out by IEnumMediaTypes); null is allowed.
void DeleteMediaType(AM_MEDIA_TYPE *type);

// Frees the format block and pUnk of `type`, leaving it without a format.
void FreeMediaType(AM_MEDIA_TYPE &type);

// Overwrites `target` (which owns nothing) with a deep copy of `source`. On
// E_OUTOFMEMORY `target` keeps the copied fields but has no format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE *target, const AM_MEDIA_TYPE *source);

// Describes `format` in `type`: audio, the subtype from the format tag (the SubFormat of
// a WAVEFORMATEXTENSIBLE), fixed-size samples of nBlockAlign bytes, no pUnk. Without
// `set_format` the format fields are left alone, for a caller that has written the
// format block already; with it the block becomes a task-memory copy of `format` with
// its cbSize extra bytes (none for PCM), so `type` must not own a block yet.
HRESULT CreateAudioMediaType(const WAVEFORMATEX *format, AM_MEDIA_TYPE *type, BOOL set_format);
