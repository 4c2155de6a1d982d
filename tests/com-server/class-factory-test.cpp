// The server as COM meets it in a client process: its exports, its class objects and
// when it may be unloaded. Nothing is registered here: DllGetClassObject serves every
// device whatever the registry says.
#include <gtest/gtest.h>

#include <dshow.h>

#include "outer-unknown.h"
#include "registered-devices.h"
#include "server-module.h"

namespace
{

// Each test gets its own fixture and so its own ServerModule. SetUp uses fatal checks because the
// tests call the server through these function pointers, and a null one would crash the run
// instead of failing a test.
class ClassFactory : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(server.Loaded());
		ASSERT_NE(server.DllGetClassObject, nullptr);
		ASSERT_NE(server.DllCanUnloadNow, nullptr);
	}

	// Returns a referenced class object that the caller has to release. A failure is only recorded
	// here, since a fatal assertion cannot be used in a function that returns a value, so callers
	// check for null before they go on.
	IClassFactory *Factory(REFCLSID clsid)
	{
		IClassFactory *factory = nullptr;
		EXPECT_EQ(server.DllGetClassObject(clsid, IID_IClassFactory,
						   reinterpret_cast<void **>(&factory)),
			  S_OK);
		return factory;
	}

	ServerModule server;
};

// Gives the name of the filter's first pin, or an empty string when the filter cannot enumerate
// its pins or has none.
std::wstring pin_name(IBaseFilter *filter)
{
	IEnumPins *pins = nullptr;
	IPin *pin = nullptr;
	std::wstring name;
	// Next succeeds with S_FALSE when it delivers fewer pins than asked for, so only S_OK proves
	// that `pin` is set.
	if (SUCCEEDED(filter->EnumPins(&pins)) && pins->Next(1, &pin, nullptr) == S_OK) {
		PIN_INFO info;
		if (SUCCEEDED(pin->QueryPinInfo(&info))) {
			name = info.achName;
			// QueryPinInfo hands out a counted reference to the owning filter. Without this
			// release the filter would outlive the test's own Release.
			info.pFilter->Release();
		}
		pin->Release();
	}
	if (pins)
		pins->Release();
	return name;
}

TEST_F(ClassFactory, ServesEveryDevice)
{
	for (const Device &device : kDevices) {
		SCOPED_TRACE(testing::Message() << "device " << device.name);
		IClassFactory *factory = Factory(*device.clsid);
		ASSERT_NE(factory, nullptr);
		IBaseFilter *filter = nullptr;
		ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter,
						  reinterpret_cast<void **>(&filter)),
			  S_OK);
		// The class id has to come back from the filter itself, which shows that each class object
		// makes its own device and not just any of the five.
		CLSID clsid;
		EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
		EXPECT_TRUE(clsid == *device.clsid);
		EXPECT_EQ(pin_name(filter), device.camera ? L"Video" : L"Audio");
		filter->Release();
		factory->Release();
	}
}

TEST_F(ClassFactory, RefusesWhatItCannotServe)
{
	// A non-null start value makes the later null check meaningful: it passes only if the server
	// cleared the pointer itself.
	void *object = reinterpret_cast<void *>(1);
	// An interface id stands in for a class id here, as a GUID that belongs to none of the
	// devices.
	EXPECT_EQ(server.DllGetClassObject(IID_IBaseFilter, IID_IClassFactory, &object),
		  CLASS_E_CLASSNOTAVAILABLE);
	EXPECT_EQ(object, nullptr);
	EXPECT_EQ(server.DllGetClassObject(*kDevices[0].clsid, IID_IBaseFilter, &object),
		  E_NOINTERFACE);
	EXPECT_EQ(server.DllGetClassObject(*kDevices[0].clsid, IID_IClassFactory, nullptr),
		  E_POINTER);

	IClassFactory *factory = Factory(*kDevices[4].clsid);
	ASSERT_NE(factory, nullptr);
	OuterUnknown outer;
	// An aggregating object may only ask for the inner object's own IUnknown.
	EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, &object), E_NOINTERFACE);
	// A device that lacks the interface asked for is not left behind.
	EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
	factory->Release();
	// With the factory released, S_OK proves that the refused creations above left no object
	// counted as alive.
	EXPECT_EQ(server.DllCanUnloadNow(), S_OK);
}

TEST_F(ClassFactory, AggregatedDeviceAnswersForItsOuterObject)
{
	// One camera and the microphone, so that both kinds of device are aggregated.
	for (const Device &device : {kDevices[0], kDevices[4]}) {
		SCOPED_TRACE(testing::Message() << "device " << device.name);
		IClassFactory *factory = Factory(*device.clsid);
		ASSERT_NE(factory, nullptr);
		OuterUnknown outer;
		// COM lets an outer object ask only for IUnknown at creation. What comes back is the
		// device's own, non-delegating IUnknown, and it alone controls the device's lifetime.
		ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown,
						  reinterpret_cast<void **>(&outer.inner)),
			  S_OK);
		factory->Release();
		IBaseFilter *filter = nullptr;
		ASSERT_EQ(outer.inner->QueryInterface(IID_IBaseFilter,
						      reinterpret_cast<void **>(&filter)),
			  S_OK);
		// The filter's references and its IUnknown are the outer object's.
		EXPECT_EQ(outer.count, 2u);
		// Asking the filter for IUnknown must lead to the outer object, as COM's identity rule
		// demands. The reference gained is given back at once, so the count falls from 2 to 1 when
		// the filter is released.
		IUnknown *identity = nullptr;
		ASSERT_EQ(
			filter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)),
			S_OK);
		EXPECT_EQ(identity, &outer);
		identity->Release();
		filter->Release();
		EXPECT_EQ(outer.count, 1u);
		// Drops the device itself. The unload check that follows would otherwise still find it
		// alive.
		outer.inner->Release();
		EXPECT_EQ(server.DllCanUnloadNow(), S_OK);
	}
}

// Three things can hold the server: a class object, a device and a lock. They are taken in turn
// and dropped one by one, with the unload answer checked in between, so that at the end the lock
// alone has to keep the server loaded.
TEST_F(ClassFactory, ServerStaysLoadedWhileObjectsLiveOrItIsLocked)
{
	EXPECT_EQ(server.DllCanUnloadNow(), S_OK);
	IClassFactory *factory = Factory(*kDevices[1].clsid);
	ASSERT_NE(factory, nullptr);
	EXPECT_EQ(server.DllCanUnloadNow(), S_FALSE) << "a class object is alive";

	EXPECT_EQ(factory->LockServer(TRUE), S_OK);
	IBaseFilter *filter = nullptr;
	ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter,
					  reinterpret_cast<void **>(&filter)),
		  S_OK);
	factory->Release();
	EXPECT_EQ(server.DllCanUnloadNow(), S_FALSE) << "a device is alive and the server locked";
	filter->Release();
	EXPECT_EQ(server.DllCanUnloadNow(), S_FALSE) << "the server is locked";

	// The lock is the server's, not the factory's: a new factory can undo it.
	factory = Factory(*kDevices[1].clsid);
	ASSERT_NE(factory, nullptr);
	EXPECT_EQ(factory->LockServer(FALSE), S_OK);
	factory->Release();
	EXPECT_EQ(server.DllCanUnloadNow(), S_OK);
}

TEST(ServerFile, ExportsItsSixEntryPointsByName)
{
	ServerModule server;
	ASSERT_TRUE(server.Loaded());
	for (const char *name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
				 "DllUnregisterServer", "DllInstall", "DllMain"})
		EXPECT_NE(GetProcAddress(server.Handle(), name), nullptr) << name;
}

// Reads one string from the version resource's string table. The pointer that VerQueryValueW
// returns lies inside `info`, so the text is copied into the result; a missing or empty entry
// gives an empty string.
std::wstring version_string(const std::vector<BYTE> &info, const wchar_t *name)
{
	void *value = nullptr;
	UINT length = 0;
	const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
	if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
		return L"";
	return static_cast<const wchar_t *>(value);
}

TEST(ServerFile, PropertiesNameTheProductAndVersion)
{
	const std::wstring path = server_path();
	DWORD handle = 0;
	// The size is asked for first, to allocate the buffer; 0 means that the file has no readable
	// version information.
	const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
	ASSERT_GT(size, 0u);
	std::vector<BYTE> info(size);
	ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
	EXPECT_EQ(version_string(info, L"ProductName"), L"Tevra");
	EXPECT_EQ(version_string(info, L"FileVersion"), TEVRA_VERSION);
	EXPECT_EQ(version_string(info, L"OriginalFilename"), L"tevra-source.dll");
}

} // namespace
