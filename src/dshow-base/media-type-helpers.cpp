#include "media-type-helpers.h"

#include <cstring>

AM_MEDIA_TYPE *CreateMediaType(const AM_MEDIA_TYPE *source)
{
	auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
	if (!type)
		return nullptr;
	if (FAILED(CopyMediaType(type, source))) {
		CoTaskMemFree(type);
		return nullptr;
	}
	return type;
}

void DeleteMediaType(AM_MEDIA_TYPE *type)
{
	if (!type)
		return;
	FreeMediaType(*type);
	CoTaskMemFree(type);
}

void FreeMediaType(AM_MEDIA_TYPE &type)
{
	CoTaskMemFree(type.pbFormat);
	type.pbFormat = nullptr;
	type.cbFormat = 0;
	if (type.pUnk) {
		type.pUnk->Release();
		type.pUnk = nullptr;
	}
}

HRESULT CopyMediaType(AM_MEDIA_TYPE *target, const AM_MEDIA_TYPE *source)
{
	*target = *source;
	if (source->cbFormat && source->pbFormat) {
		target->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(source->cbFormat));
		if (!target->pbFormat) {
			target->cbFormat = 0;
			target->pUnk = nullptr;
			return E_OUTOFMEMORY;
		}
		memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
	} else {
		target->pbFormat = nullptr;
		target->cbFormat = 0;
	}
	if (target->pUnk)
		target->pUnk->AddRef();
	return S_OK;
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX *format, AM_MEDIA_TYPE *type, BOOL set_format)
{
	if (!format || !type)
		return E_POINTER;
	type->majortype = MEDIATYPE_Audio;
	if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
		if (format->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
			return E_INVALIDARG;
		type->subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format)->SubFormat;
	} else {
		// Audio subtypes are the format tag in the first field of the FOURCC base GUID.
		type->subtype = MEDIASUBTYPE_PCM;
		type->subtype.Data1 = format->wFormatTag;
	}
	type->formattype = FORMAT_WaveFormatEx;
	type->bFixedSizeSamples = TRUE;
	type->bTemporalCompression = FALSE;
	type->lSampleSize = format->nBlockAlign;
	type->pUnk = nullptr;
	if (!set_format)
		return S_OK;
	// PCM has no extra bytes, whatever its cbSize says.
	ULONG length = sizeof(WAVEFORMATEX);
	if (format->wFormatTag != WAVE_FORMAT_PCM)
		length += format->cbSize;
	type->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(length));
	if (!type->pbFormat) {
		type->cbFormat = 0;
		return E_OUTOFMEMORY;
	}
	memcpy(type->pbFormat, format, length);
	type->cbFormat = length;
	return S_OK;
}
