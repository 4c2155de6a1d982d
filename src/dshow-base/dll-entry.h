// The module's start and end in a process.
#pragma once

#include <windows.h>

// This module, as recorded when the process loaded it; registration reads its file path.
extern HINSTANCE g_hInst;

// The server's DllMain forwards here. Runs every row's init routine on process attach
// (loading) and detach.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
