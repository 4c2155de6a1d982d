// Every test runs on the main thread, which is a single-threaded apartment as in most
// capture applications.
#include <gtest/gtest.h>

#include <objbase.h>

namespace
{

class ComApartment : public ::testing::Environment
{
public:
	void SetUp() override { ASSERT_HRESULT_SUCCEEDED(CoInitialize(nullptr)); }
	void TearDown() override { CoUninitialize(); }
};

::testing::Environment *const com_apartment = ::testing::AddGlobalTestEnvironment(new ComApartment);

} // namespace
