// The portable package as a user runs it: unpacked (by run-in-fresh-prefix.sh) into
// C:\Tevra portable\, install.cmd and uninstall.cmd from a command prompt. They register
// what the installer registers, with the files where the user keeps them, and say so
// when they cannot.
#include <gtest/gtest.h>

#include <memory>

#include "child-process.h"
#include "installed-system.h"
#include "replaced-program.h"
#include "server-module.h"

namespace
{

const std::string::size_type npos = std::string::npos;
const std::wstring kFolder = PORTABLE_DIR;

// A command prompt of this process's bitness, or the 32-bit one, which on 64-bit Windows
// sees the 64-bit system folder only as Sysnative.
enum class Prompt { Native, X86 };

int run_script(Prompt prompt, const wchar_t *script, const std::wstring &arguments,
	       std::string *output)
{
	wchar_t system[MAX_PATH];
	GetSystemDirectoryW(system, MAX_PATH);
	const std::wstring cmd =
		(prompt == Prompt::X86 ? x86_system_folder() : std::wstring(system)) + L"\\cmd.exe";
	// cmd takes off the outer quotes and runs the quoted script with its arguments.
	return run_process(quoted(cmd) + L" /c \"" + quoted(kFolder + L"\\" + script) + L" " +
				   arguments + L"\"",
			   300, output);
}

class Portable : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (!exists(kFolder + L"\\install.cmd"))
			GTEST_SKIP() << "no portable package unpacked at "
				     << testing::PrintToString(kFolder)
				     << ": ./tevra test builds it from both Windows trees";
	}
};

struct ScriptCase {
	const char *name;
	Prompt prompt;
	const wchar_t *arguments;
	int cameras;
};

class PortableScripts : public Portable, public ::testing::WithParamInterface<ScriptCase>
{
};

TEST_P(PortableScripts, RegisterAsTheInstallerDoesAndUnregisterEverything)
{
	std::string output;
	const Prompt prompt = GetParam().prompt;
	ASSERT_EQ(run_script(prompt, L"install.cmd", GetParam().arguments, &output), 0) << output;
	expect_registered(kFolder, GetParam().cameras);
	expect_installed_plugin();

	output.clear();
	ASSERT_EQ(run_script(prompt, L"uninstall.cmd", L"", &output), 0) << output;
	expect_unregistered();
	EXPECT_FALSE(exists(plugin_folder()));
	// The files are the user's to keep or delete.
	EXPECT_TRUE(exists(kFolder + L"\\" + system_dlls().front().folder + L"\\tevra-source.dll"));
}

INSTANTIATE_TEST_SUITE_P(Portable, PortableScripts,
			 ::testing::Values(ScriptCase{"FourCameras", Prompt::Native, L"", 4},
					   ScriptCase{"TwoCamerasFrom32BitPrompt", Prompt::X86,
						      L"2", 2}),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(Portable, RefusesABadCameraCount)
{
	std::string output;
	EXPECT_EQ(run_script(Prompt::Native, L"install.cmd", L"5", &output), 2) << output;
	EXPECT_NE(output.find("usage: install.cmd [N]"), npos) << output;
	for (const SystemDll &dll : system_dlls())
		EXPECT_EQ(devices_with_class_keys(dll.view), std::vector<std::wstring>());
}

TEST_F(Portable, SaysWhenItIsNotRunAsAdministrator)
{
	// The 32-bit prompt runs the 32-bit net.exe.
	ReplacedProgram net(x86_system_folder() + L"\\net.exe", windows_path(CAPTURE32));
	ASSERT_TRUE(net.Replaced());
	for (const wchar_t *script : {L"install.cmd", L"uninstall.cmd"}) {
		std::string output;
		EXPECT_EQ(run_script(Prompt::X86, script, L"", &output), 1) << output;
		EXPECT_NE(output.find("run this from a command prompt opened as administrator"),
			  npos)
			<< output;
	}
	for (const SystemDll &dll : system_dlls())
		EXPECT_EQ(devices_with_class_keys(dll.view), std::vector<std::wstring>());
}

TEST_F(Portable, SaysWhichRegistrationFailed)
{
	auto regsvr32 = std::make_unique<ReplacedProgram>(x86_system_folder() + L"\\regsvr32.exe",
							  windows_path(CAPTURE32));
	ASSERT_TRUE(regsvr32->Replaced());
	std::string output;
	EXPECT_EQ(run_script(Prompt::Native, L"install.cmd", L"", &output), 1) << output;
	EXPECT_NE(output.find("x86\\tevra-source.dll\" failed with exit code"), npos) << output;

	regsvr32.reset();
	output.clear();
	EXPECT_EQ(run_script(Prompt::Native, L"uninstall.cmd", L"", &output), 0) << output;
	expect_unregistered();
}

} // namespace
