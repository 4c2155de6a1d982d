// Tevra on this test's Windows (a fresh Wine prefix) as users and apps meet it: the DLLs
// that the system's apps load, the devices that each one's apps find and the files they
// are served from, the installed files, the entry in Apps & Features, and pictures and
// sound captured from a writer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "registered-devices.h"

// One tevra-source.dll that apps of this system load: its folder in the packages ("x64",
// "x86"), the registry view that holds its devices, and a client of its bitness.
struct SystemDll {
	std::wstring folder;
	REGSAM view;
	std::wstring client;
};

// 64-bit Windows: the 64-bit DLL, then the 32-bit one. 32-bit Windows: the 32-bit one.
std::vector<SystemDll> system_dlls();

// The folder of the system's 32-bit programs (the regsvr32 of the 32-bit DLL, the 32-bit
// command prompt): SysWOW64 on 64-bit Windows, System32 on 32-bit Windows.
std::wstring x86_system_folder();

// Where the installer puts Tevra: Program Files of the system's own bitness.
std::wstring install_folder();

// Where the installer puts the OBS Studio plugin: OBS Studio's plugin folder for all users.
std::wstring plugin_folder();

// Expects the plugin in `plugin_folder()` as the packages carry it: on 64-bit Windows,
// where OBS Studio runs, the module where each OBS Studio version looks for it (in the
// folder itself for 33 and later, in bin\64bit for 28 to 32) and its locale files; on
// 32-bit Windows, no plugin.
void expect_installed_plugin();

bool exists(const std::wstring &path);
std::string read_file(const std::wstring &path);
std::wstring quoted(const std::wstring &path);
std::wstring temp_folder();

// Expects each of the system's DLLs to have exactly the microphone and the first
// `cameras` cameras registered, served from `folder`\<its folder>\tevra-source.dll: in
// the class keys of its registry view and in the lists of a client of its bitness.
void expect_registered(const std::wstring &folder, int cameras);

// Expects no device in the class keys of any view, nor in any client's lists.
void expect_unregistered();

// Expects the installer's files in `folder`: each DLL folder's tevra-source.dll and
// tools, the uninstaller and the log, and no folder for a DLL the system does not use.
void expect_installed_files(const std::wstring &folder);

// A REG_SZ value of the uninstall entry in Apps & Features.
RegistryString uninstall_entry(const wchar_t *value);
// A REG_DWORD value of that entry; false when it is missing.
bool uninstall_entry_dword(const wchar_t *value, DWORD *data);

// What one client reported after capturing a camera and the microphone.
struct CaptureReport {
	int exit_code = -1;
	int frames_from_ring = 0;
	int tone = 0; // Hz, 0 when there was no sound
	std::string text;
};

// Feeds camera `camera` (1 to 4) and the microphone with the tevra-ring installed in
// `folder`, and captures from "Tevra-Camera<camera>" and "Tevra-Audio" with a client of
// each of the system's bitnesses in turn.
std::vector<CaptureReport> capture_from_writer(const std::wstring &folder, int camera);
