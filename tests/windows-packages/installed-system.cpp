/*
 * Checks an installation from outside, through the registry, the file system and the output of
 * client programs run as child processes. The list from system_dlls() drives the checks of devices
 * and files: each entry pairs a registry view with a client, so both are examined per bitness.
 * Failures are recorded with EXPECT macros, which let the calling test go on. A capture needs its
 * writer first: the writer is started, its two rings are polled, and then the clients run in turn.
 */
#include "installed-system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "child-process.h"
#include "server-module.h"

namespace
{

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tevra";

// Asks for the native system, since a 32-bit process on 64-bit Windows would be told of an x86
// processor by GetSystemInfo.
bool windows_is_64bit()
{
	SYSTEM_INFO info;
	GetNativeSystemInfo(&info);
	return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

std::vector<std::string> lines(const std::string &text)
{
	std::vector<std::string> result;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line)) {
		// Splitting at LF leaves the CR of a Windows line end, which would defeat the exact
		// comparison of device names.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		result.push_back(line);
	}
	return result;
}

// Our devices that `dll`'s client lists, in table order.
std::vector<std::wstring> client_devices(const SystemDll &dll)
{
	std::string output;
	EXPECT_EQ(run_process(quoted(dll.client) + L" --list", 120, &output), 0);
	const std::vector<std::string> listed = lines(output);
	std::vector<std::wstring> ours;
	for (const Device &device : kDevices) {
		std::string line = device.camera ? "video: " : "audio: ";
		for (const wchar_t *c = device.name; *c; c++)
			line += char(*c);
		// Goes through the whole list without stopping, so a device listed twice is returned twice
		// and fails the comparison with the expected ones.
		for (const std::string &l : listed)
			if (l == line)
				ours.push_back(device.name);
	}
	return ours;
}

// The line of `ring` in `tevra-ring info`'s output says that its writer is running.
bool ring_ready(const std::wstring &tool, const std::string &ring)
{
	std::string output;
	run_process(quoted(tool) + L" info", 60, &output);
	for (const std::string &line : lines(output)) {
		std::istringstream fields(line);
		std::string name, state;
		fields >> name >> state;
		// The state is read up to the next blank, so its comma belongs to the word compared.
		if (name == ring)
			return state == "ready,";
	}
	return false;
}

CaptureReport read_report(int exit_code, const std::string &text)
{
	CaptureReport report;
	report.exit_code = exit_code;
	report.text = text;
	for (const std::string &line : lines(text)) {
		int received = 0;
		double rms = 0, peak = 0, tone = 0;
		if (sscanf(line.c_str(), "video frames: %d received, %d from the ring", &received,
			   &report.frames_from_ring) == 2)
			continue;
		if (sscanf(line.c_str(), "audio level: rms %lf, peak %lf, tone about %lf Hz", &rms,
			   &peak, &tone) == 3)
			report.tone = int(tone + 0.5);
	}
	return report;
}

} // namespace

// The 64-bit entry comes first where there is one, and capture_from_writer takes its tools from
// the front. A single entry tells the other checks that this is 32-bit Windows.
std::vector<SystemDll> system_dlls()
{
	if (windows_is_64bit())
		return {{L"x64", KEY_WOW64_64KEY, windows_path(CAPTURE64)},
			{L"x86", KEY_WOW64_32KEY, windows_path(CAPTURE32)}};
	return {{L"x86", 0, windows_path(CAPTURE32)}};
}

std::wstring x86_system_folder()
{
	wchar_t system[MAX_PATH];
	// Returns 0 on 32-bit Windows, which has no such folder.
	if (!GetSystemWow64DirectoryW(system, MAX_PATH))
		GetSystemDirectoryW(system, MAX_PATH);
	return system;
}

std::wstring install_folder()
{
	// A 32-bit process on 64-bit Windows has the 64-bit Program Files only here.
	wchar_t path[MAX_PATH];
	DWORD length = GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH);
	// Zero means that the variable is missing or empty, MAX_PATH or more that the path did not
	// fit; neither leaves a usable path.
	if (length == 0 || length >= MAX_PATH)
		length = GetEnvironmentVariableW(L"ProgramFiles", path, MAX_PATH);
	return std::wstring(path, length) + L"\\Tevra";
}

std::wstring plugin_folder()
{
	wchar_t path[MAX_PATH];
	const DWORD length = GetEnvironmentVariableW(L"ProgramData", path, MAX_PATH);
	return std::wstring(path, length < MAX_PATH ? length : 0) +
	       L"\\obs-studio\\plugins\\tevra-plugin";
}

void expect_installed_plugin()
{
	if (system_dlls().size() < 2) {
		EXPECT_FALSE(exists(plugin_folder()));
		return;
	}
	const std::string module = read_file(plugin_folder() + L"\\tevra-plugin.dll");
	// read_file gives an empty string for a missing file, so without this check two missing
	// modules would pass as equal.
	EXPECT_EQ(module.substr(0, 2), "MZ") << "no Windows module in the plugin folder";
	EXPECT_EQ(read_file(plugin_folder() + L"\\bin\\64bit\\tevra-plugin.dll"), module);
	EXPECT_NE(read_file(plugin_folder() + L"\\data\\locale\\en-US.ini").find("VirtualCam="),
		  std::string::npos);
}

std::wstring quoted(const std::wstring &path)
{
	return L"\"" + path + L"\"";
}

std::wstring temp_folder()
{
	wchar_t path[MAX_PATH];
	const DWORD length = GetTempPathW(MAX_PATH, path);
	// Left in place, it would stand before the closing quote that quoted() adds and escape it on
	// the command line.
	return std::wstring(path, length > 0 ? length - 1 : 0); // without the last backslash
}

bool exists(const std::wstring &path)
{
	return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string read_file(const std::wstring &path)
{
	// Binary mode keeps the bytes as they are, without translating line ends.
	std::ifstream in(path.c_str(), std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

void expect_registered(const std::wstring &folder, int cameras)
{
	const std::vector<std::wstring> expected = expected_devices(cameras);
	for (const SystemDll &dll : system_dlls()) {
		SCOPED_TRACE(testing::Message()
			     << "the " << testing::PrintToString(dll.folder) << " DLL's devices");
		EXPECT_EQ(devices_with_class_keys(dll.view), expected);
		const std::wstring server = folder + L"\\" + dll.folder + L"\\tevra-source.dll";
		for (const Device &device : kDevices) {
			const RegistryString registered =
				class_value(*device.clsid, L"InprocServer32", nullptr, dll.view);
			// A device without a class key is passed over here, as the comparison of the lists
			// above already reports one that is wrongly missing. Paths are compared without regard
			// to case, as Windows treats them.
			if (registered.found) {
				EXPECT_EQ(lstrcmpiW(registered.data.c_str(), server.c_str()), 0)
					<< testing::PrintToString(device.name) << " is served by "
					<< testing::PrintToString(registered.data);
			}
		}
		EXPECT_EQ(client_devices(dll), expected);
	}
}

void expect_unregistered()
{
	const std::vector<std::wstring> nothing;
	for (const SystemDll &dll : system_dlls()) {
		SCOPED_TRACE(testing::Message()
			     << "the " << testing::PrintToString(dll.folder) << " DLL's devices");
		EXPECT_EQ(devices_with_class_keys(dll.view), nothing);
		EXPECT_EQ(client_devices(dll), nothing);
	}
}

void expect_installed_files(const std::wstring &folder)
{
	for (const wchar_t *file : {L"uninstall.exe", L"install.log"})
		EXPECT_TRUE(exists(folder + L"\\" + file)) << testing::PrintToString(file);
	for (const SystemDll &dll : system_dlls())
		for (const wchar_t *file :
		     {L"tevra-source.dll", L"tevra-ring.exe", L"dshow-capture.exe"})
			EXPECT_TRUE(exists(folder + L"\\" + dll.folder + L"\\" + file))
				<< testing::PrintToString(dll.folder + L"\\" + file);
	if (system_dlls().size() == 1) {
		EXPECT_FALSE(exists(folder + L"\\x64"));
	}
}

RegistryString uninstall_entry(const wchar_t *value)
{
	return registry_string(HKEY_LOCAL_MACHINE, kUninstallKey, value, KEY_WOW64_64KEY);
}

bool uninstall_entry_dword(const wchar_t *value, DWORD *data)
{
	HKEY key;
	if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
	    ERROR_SUCCESS)
		return false;
	DWORD type = 0, bytes = sizeof(*data);
	// The type must match too. A value larger than a DWORD fails with ERROR_MORE_DATA, so nothing
	// is written past `data`.
	const bool found =
		RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(data),
				 &bytes) == ERROR_SUCCESS &&
		type == REG_DWORD;
	RegCloseKey(key);
	return found;
}

std::vector<CaptureReport> capture_from_writer(const std::wstring &folder, int camera)
{
	const std::wstring tools = folder + L"\\" + system_dlls().front().folder;
	const std::wstring tool = tools + L"\\tevra-ring.exe";
	ChildProcess writer(quoted(tool) + L" feed --camera " + std::to_wstring(camera) +
			    L" --size 640x480 --fps 30 --format nv12 --audio --seconds 300");
	EXPECT_TRUE(writer.Started());
	// The first camera's ring carries no number; the third's is TevraVirtualVideo3.
	const std::string ring =
		camera == 1 ? "TevraVirtualVideo" : "TevraVirtualVideo" + std::to_string(camera);
	// Wine starts slowly on a busy machine.
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
	// Both rings must have a running writer before a client starts. When the time runs out the
	// captures go ahead anyway, and their reports show the result.
	while (!(ring_ready(tool, ring) && ring_ready(tool, "TevraVirtualAudio")) &&
	       std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(200));

	std::vector<CaptureReport> reports;
	for (const SystemDll &dll : system_dlls()) {
		std::string output;
		// The index relies on the cameras leading kDevices in order and on `camera` starting at 1.
		// Half the writer's width and height is requested.
		const int code =
			run_process(quoted(dll.client) + L" --video " + kDevices[camera - 1].name +
					    L" --audio Tevra-Audio --size 320x240 --seconds 3"
					    L" --pictures 0 --out " +
					    quoted(temp_folder()),
				    120, &output);
		reports.push_back(read_report(code, output));
	}
	return reports;
}
