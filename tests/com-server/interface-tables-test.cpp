// Each COM object of the server as a client meets it: the interfaces it answers, each
// leading back to the object's IUnknown (or, for what a filter hands out of its pin, to the
// pin's), and those it refuses. The objects come from the loaded DLL, through its
// class objects, as COM hands them to clients.
#include <gtest/gtest.h>

#include <dshow.h>
#include <ocidl.h>

#include <functional>
#include <vector>

#include "audio-clsid.h"
#include "camera-clsids.h"
#include "com-ptr.h"
#include "server-module.h"

namespace
{

struct Interface {
	const char *name;
	const IID *iid;
};
#define INTERFACE_OF(name)                                                                         \
	Interface                                                                                  \
	{                                                                                          \
#name, &IID_##name                                                                 \
	}

// What each object the server makes is asked.
struct ObjectCase {
	const char *name;
	// Makes the object (referenced) from the server, or leaves null.
	std::function<void(ServerModule &, ComPtr<IUnknown> *)> make;
	std::vector<Interface> answers;
	// A filter also hands out these interfaces of its pin, because capture applications
	// look for them on the filter: they lead back to the pin's IUnknown.
	std::vector<Interface> pins;
	std::vector<Interface> refuses;
};

void device(ServerModule &server, REFCLSID clsid, ComPtr<IUnknown> *object)
{
	server.Create(clsid, IID_IUnknown, object->PutVoid());
}

// The IUnknown of `object`'s first pin, or null for an object that is no filter.
void identity_of_pin(IUnknown *object, ComPtr<IUnknown> *pin_identity)
{
	ComPtr<IBaseFilter> filter;
	ComPtr<IEnumPins> pins;
	ComPtr<IPin> pin;
	if (FAILED(object->QueryInterface(IID_IBaseFilter, filter.PutVoid())) ||
	    FAILED(filter->EnumPins(pins.Put())) || pins->Next(1, pin.Put(), nullptr) != S_OK)
		return;
	pin->QueryInterface(IID_IUnknown, pin_identity->PutVoid());
}

void first_pin(ServerModule &server, REFCLSID clsid, ComPtr<IUnknown> *object)
{
	ComPtr<IBaseFilter> filter;
	ComPtr<IEnumPins> pins;
	if (FAILED(server.Create(clsid, IID_IBaseFilter, filter.PutVoid())) ||
	    FAILED(filter->EnumPins(pins.Put())))
		return;
	pins->Next(1, reinterpret_cast<IPin **>(object->Put()), nullptr);
}

void pin_enumerator(ServerModule &server, ComPtr<IUnknown> *object)
{
	ComPtr<IBaseFilter> filter;
	if (SUCCEEDED(server.Create(CLSID_TevraCamera1, IID_IBaseFilter, filter.PutVoid())))
		filter->EnumPins(reinterpret_cast<IEnumPins **>(object->Put()));
}

void media_type_enumerator(ServerModule &server, ComPtr<IUnknown> *object)
{
	ComPtr<IUnknown> pin;
	first_pin(server, CLSID_TevraCamera1, &pin);
	if (pin)
		static_cast<IPin *>(pin.Get())->EnumMediaTypes(
			reinterpret_cast<IEnumMediaTypes **>(object->Put()));
}

void class_factory(ServerModule &server, ComPtr<IUnknown> *object)
{
	server.DllGetClassObject(CLSID_TevraCamera1, IID_IClassFactory, object->PutVoid());
}

const std::vector<ObjectCase> &object_cases()
{
	static const std::vector<ObjectCase> cases = {
		{"CameraFilter",
		 [](ServerModule &s, ComPtr<IUnknown> *o) { device(s, CLSID_TevraCamera1, o); },
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IPersist), INTERFACE_OF(IMediaFilter),
		  INTERFACE_OF(IBaseFilter)},
		 {INTERFACE_OF(IAMStreamConfig), INTERFACE_OF(IKsPropertySet)},
		 // The cameras do not tell the graph that they are sources, as the microphone
		 // does (IAMFilterMiscFlags): that difference is the devices' own, and kept.
		 {INTERFACE_OF(IAMFilterMiscFlags), INTERFACE_OF(IAMBufferNegotiation),
		  INTERFACE_OF(IPin), INTERFACE_OF(IQualityControl), INTERFACE_OF(IReferenceClock),
		  INTERFACE_OF(ISpecifyPropertyPages), INTERFACE_OF(IClassFactory)}},
		{"CameraPin",
		 [](ServerModule &s, ComPtr<IUnknown> *o) { first_pin(s, CLSID_TevraCamera1, o); },
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IPin), INTERFACE_OF(IQualityControl),
		  INTERFACE_OF(IAMStreamConfig), INTERFACE_OF(IKsPropertySet)},
		 {},
		 {INTERFACE_OF(IAMBufferNegotiation), INTERFACE_OF(IBaseFilter),
		  INTERFACE_OF(IMemInputPin), INTERFACE_OF(IMediaSeeking),
		  INTERFACE_OF(IAMFilterMiscFlags)}},
		{"AudioFilter",
		 [](ServerModule &s, ComPtr<IUnknown> *o) { device(s, CLSID_TevraAudio, o); },
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IPersist), INTERFACE_OF(IMediaFilter),
		  INTERFACE_OF(IBaseFilter), INTERFACE_OF(IAMFilterMiscFlags)},
		 {INTERFACE_OF(IAMStreamConfig), INTERFACE_OF(IKsPropertySet)},
		 // The buffer negotiation is the pin's alone.
		 {INTERFACE_OF(IAMBufferNegotiation), INTERFACE_OF(IPin),
		  INTERFACE_OF(IQualityControl), INTERFACE_OF(IReferenceClock),
		  INTERFACE_OF(ISpecifyPropertyPages), INTERFACE_OF(IClassFactory)}},
		{"AudioPin",
		 [](ServerModule &s, ComPtr<IUnknown> *o) { first_pin(s, CLSID_TevraAudio, o); },
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IPin), INTERFACE_OF(IQualityControl),
		  INTERFACE_OF(IAMStreamConfig), INTERFACE_OF(IKsPropertySet),
		  INTERFACE_OF(IAMBufferNegotiation)},
		 {},
		 {INTERFACE_OF(IBaseFilter), INTERFACE_OF(IMemInputPin),
		  INTERFACE_OF(IMediaSeeking), INTERFACE_OF(IAMFilterMiscFlags)}},
		{"ClassFactory",
		 class_factory,
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IClassFactory)},
		 {},
		 {INTERFACE_OF(IClassFactory2), INTERFACE_OF(IBaseFilter), INTERFACE_OF(IPersist)}},
		{"PinEnumerator",
		 pin_enumerator,
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IEnumPins)},
		 {},
		 {INTERFACE_OF(IEnumMediaTypes), INTERFACE_OF(IPin), INTERFACE_OF(IBaseFilter)}},
		{"MediaTypeEnumerator",
		 media_type_enumerator,
		 {INTERFACE_OF(IUnknown), INTERFACE_OF(IEnumMediaTypes)},
		 {},
		 {INTERFACE_OF(IEnumPins), INTERFACE_OF(IPin), INTERFACE_OF(IAMStreamConfig)}},
	};
	return cases;
}

void PrintTo(const ObjectCase &c, std::ostream *out)
{
	*out << c.name;
}

class Interfaces : public ::testing::TestWithParam<ObjectCase>
{
protected:
	void SetUp() override { ASSERT_TRUE(server.Loaded()); }
	ServerModule server;
};

// Asks `object` for `i` and tells the IUnknown it leads back to.
void expect_answer(IUnknown *object, const Interface &i, IUnknown *expected_identity)
{
	SCOPED_TRACE(i.name);
	ComPtr<IUnknown> answer;
	ASSERT_EQ(object->QueryInterface(*i.iid, answer.PutVoid()), S_OK);
	ASSERT_TRUE(answer);
	ComPtr<IUnknown> back;
	ASSERT_EQ(answer->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
	EXPECT_EQ(back.Get(), expected_identity);
}

TEST_P(Interfaces, AnswersItsInterfacesAndRefusesTheRest)
{
	const ObjectCase &c = GetParam();
	{
		ComPtr<IUnknown> object;
		c.make(server, &object);
		ASSERT_TRUE(object) << "the server did not make it";
		ComPtr<IUnknown> identity;
		ASSERT_EQ(object->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
		EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

		for (const Interface &i : c.answers)
			expect_answer(object.Get(), i, identity.Get());
		if (!c.pins.empty()) {
			ComPtr<IUnknown> pin;
			identity_of_pin(object.Get(), &pin);
			ASSERT_TRUE(pin);
			for (const Interface &i : c.pins)
				expect_answer(object.Get(), i, pin.Get());
		}
		for (const Interface &i : c.refuses) {
			SCOPED_TRACE(i.name);
			void *refused = reinterpret_cast<void *>(1);
			EXPECT_EQ(object->QueryInterface(*i.iid, &refused), E_NOINTERFACE);
			EXPECT_EQ(refused, nullptr);
		}
	}
	// Nothing was left referenced.
	EXPECT_EQ(server.DllCanUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(ServerObjects, Interfaces, ::testing::ValuesIn(object_cases()),
			 [](const ::testing::TestParamInfo<ObjectCase> &info) {
				 return info.param.name;
			 });

} // namespace
