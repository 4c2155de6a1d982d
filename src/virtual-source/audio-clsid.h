// Class id of the audio device. Fixed for good: registrations and client settings
// remember it.
#pragma once

#include <windows.h>

extern const CLSID CLSID_TevraAudio;
