// Registration as users and installers do it: the system's regsvr32 (and DllInstall
// with a camera count), seen as clients see it: the device enumerator's lists and the
// COM class keys. Every test leaves nothing registered behind.
#include <gtest/gtest.h>

#include <dshow.h>

#include "capture-graph.h"
#include "device-list.h"
#include "registered-devices.h"
#include "server-module.h"

namespace
{

#ifdef _WIN64
// The registry view that this process does not use by default: the 32-bit one for a 64-bit build
// and the other way round.
constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif

// Typed as the list functions' result, so that an assertion can compare the two and print the
// names that should not be there.
const std::vector<std::wstring> kNothing;

// Unregisters before each test as well as after it, so entries left by an interrupted run cannot
// affect the result. The checks in TearDown are not fatal, so each of them runs even when an
// earlier one fails.
class Registration : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(regsvr32(L"/u"), 0);
		ASSERT_EQ(listed_devices(), kNothing);
	}
	void TearDown() override
	{
		EXPECT_EQ(regsvr32(L"/u"), 0);
		EXPECT_EQ(listed_devices(), kNothing);
		EXPECT_EQ(devices_with_class_keys(), kNothing);
	}
};

TEST_F(Registration, Regsvr32RegistersEveryDeviceAndUnregistersThemAll)
{
	ASSERT_EQ(regsvr32(L""), 0);
	EXPECT_EQ(listed_devices(), expected_devices(4));
	for (const Device &device : kDevices) {
		SCOPED_TRACE(testing::Message() << "device " << device.name);
		EXPECT_EQ(class_value(*device.clsid, nullptr, nullptr).data, device.name);
		const RegistryString server =
			class_value(*device.clsid, L"InprocServer32", nullptr);
		// Compared without regard to case, since Windows paths that differ only in case name the
		// same file.
		EXPECT_EQ(lstrcmpiW(server.data.c_str(), server_path().c_str()), 0)
			<< "registered " << testing::PrintToString(server.data);
		EXPECT_EQ(class_value(*device.clsid, L"InprocServer32", L"ThreadingModel").data,
			  L"Both");
		// Picked by name, never by the graph builder completing a graph.
		EXPECT_EQ(listed_merit(device.camera ? CLSID_VideoInputDeviceCategory
						     : CLSID_AudioInputDeviceCategory,
				       device.name),
			  DWORD(MERIT_DO_NOT_USE));
	}

	ASSERT_EQ(regsvr32(L"/u"), 0);
	EXPECT_EQ(listed_devices(), kNothing);
	EXPECT_EQ(devices_with_class_keys(), kNothing);
}

TEST_F(Registration, Regsvr32InstallChoosesTheCameraCount)
{
	// With /n regsvr32 skips DllRegisterServer, and /i:2 passes "2" to DllInstall, so only the
	// install path decides what is registered.
	ASSERT_EQ(regsvr32(L"/n /i:2"), 0);
	EXPECT_EQ(listed_devices(), expected_devices(2));
	EXPECT_EQ(devices_with_class_keys(), expected_devices(2));
}

// A command line for DllInstall and the number of cameras it must lead to.
struct CommandLine {
	const wchar_t *text;
	int cameras;
};

// Deriving from Registration keeps its clean-up before and after every parameter.
class InstallCommandLine : public Registration, public ::testing::WithParamInterface<CommandLine>
{
};

TEST_P(InstallCommandLine, RegistersTheAudioDeviceAndThatManyCameras)
{
	// The server is loaded into the test process and called directly, so DllInstall gets the text
	// exactly as written, including the empty one and the one with a leading space.
	ServerModule server;
	ASSERT_TRUE(server.Loaded());
	ASSERT_EQ(server.DllInstall(TRUE, GetParam().text), S_OK);
	EXPECT_EQ(listed_devices(), expected_devices(GetParam().cameras));
	EXPECT_EQ(devices_with_class_keys(), expected_devices(GetParam().cameras));

	// Uninstalling removes all four cameras' entries, also those never registered, and
	// whatever the command line says.
	ASSERT_EQ(server.DllInstall(FALSE, L"1"), S_OK);
	EXPECT_EQ(listed_devices(), kNothing);
	EXPECT_EQ(devices_with_class_keys(), kNothing);
}

// "1" to "4" are taken as counts. The other texts tried here, "5", " 1" and the empty one, all
// give the full four cameras.
INSTANTIATE_TEST_SUITE_P(Registration, InstallCommandLine,
			 ::testing::Values(CommandLine{L"1", 1}, CommandLine{L"2", 2},
					   CommandLine{L"3", 3}, CommandLine{L"4", 4},
					   CommandLine{L"5", 4}, CommandLine{L" 1", 4},
					   CommandLine{L"", 4}));

// Starts from a one-camera installation, so DllRegisterServer has to add the three missing cameras
// to entries that already exist.
TEST_F(Registration, DllRegisterServerAlwaysCoversFourCameras)
{
	ServerModule server;
	ASSERT_TRUE(server.Loaded());
	ASSERT_EQ(server.DllInstall(TRUE, L"1"), S_OK);
	ASSERT_EQ(server.DllRegisterServer(), S_OK);
	EXPECT_EQ(listed_devices(), expected_devices(4));
	ASSERT_EQ(server.DllUnregisterServer(), S_OK);
	EXPECT_EQ(listed_devices(), kNothing);
}

// A client of the other architecture, listing the devices it sees.
std::string other_client_list()
{
	std::string output;
	EXPECT_EQ(run_process(windows_path(OTHER_CAPTURE_TOOL) + L" --list", 120, &output), 0);
	return output;
}

TEST_F(Registration, EachArchitectureRegistersInItsOwnView)
{
	// Checked before anything is registered. Skipping ends the test body here, but TearDown still
	// runs.
	for (const std::string program : {OTHER_SERVER_DLL, OTHER_CAPTURE_TOOL})
		if (!program_exists(program))
			GTEST_SKIP() << program << " is not built";
	ASSERT_EQ(regsvr32(L""), 0);
	// This process's registration must show neither as class keys in the other view nor as devices
	// to a client of the other architecture.
	EXPECT_EQ(devices_with_class_keys(kOtherView), kNothing);
	EXPECT_EQ(other_client_list().find("Tevra"), std::string::npos);

	ASSERT_EQ(regsvr32(L"", other_server_path()), 0);
	const std::string seen = other_client_list();
	// TearDown unregisters only this architecture's server, so the other one has to be removed
	// here. The client's output was saved first, because the devices are gone from its list after
	// this.
	EXPECT_EQ(regsvr32(L"/u", other_server_path()), 0);
	EXPECT_NE(seen.find("video: Tevra-Camera4"), std::string::npos) << seen;
	EXPECT_NE(seen.find("audio: Tevra-Audio"), std::string::npos) << seen;
	EXPECT_EQ(devices_with_class_keys(kOtherView), kNothing);
	// Ours are still there.
	EXPECT_EQ(listed_devices(), expected_devices(4));
}

struct MonikerCase {
	const wchar_t *name;
	bool camera;
};

// Runs with everything registered, since the device is found by its friendly name in its category
// and not created from its class id.
class Moniker : public Registration, public ::testing::WithParamInterface<MonikerCase>
{
};

TEST_P(Moniker, DeviceBoundThroughItsMonikerStreams)
{
	ASSERT_EQ(regsvr32(L""), 0);
	const MonikerCase &device = GetParam();
	HRESULT hr;
	IBaseFilter *filter = open_device(device.camera ? CLSID_VideoInputDeviceCategory
							: CLSID_AudioInputDeviceCategory,
					  device.name, &hr);
	ASSERT_NE(filter, nullptr) << std::hex << hr;
	{
		// The inner block destroys the graph before the test gives up its own reference to the
		// filter.
		CaptureGraph graph;
		ASSERT_HRESULT_SUCCEEDED(
			graph.Build(filter, device.camera ? MEDIATYPE_Video : MEDIATYPE_Audio));
		// Asked for before the graph runs, because the check at the end looks at the bytes of
		// every recorded sample.
		graph.log.KeepData();
		ASSERT_HRESULT_SUCCEEDED(graph.Render());
		ASSERT_HRESULT_SUCCEEDED(graph.Run());
		EXPECT_TRUE(graph.log.WaitFor(5, 60));
		graph.Stop();
		for (const SampleRecord &sample : graph.log.Records())
			EXPECT_FALSE(sample.data.empty());
	}
	filter->Release();
}

INSTANTIATE_TEST_SUITE_P(Registration, Moniker,
			 ::testing::Values(MonikerCase{L"Tevra-Camera", true},
					   MonikerCase{L"Tevra-Audio", false}));

} // namespace
