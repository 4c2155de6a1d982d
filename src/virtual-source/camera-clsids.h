// Class ids of the four camera devices. They are fixed for good: registrations and
// client settings remember them.
#pragma once

#include <windows.h>

extern const CLSID CLSID_TevraCamera1;
extern const CLSID CLSID_TevraCamera2;
extern const CLSID CLSID_TevraCamera3;
extern const CLSID CLSID_TevraCamera4;
