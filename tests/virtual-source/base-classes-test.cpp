// What the devices and the COM module rely on from our base classes beyond what Wine's
// graph exercises in passing: object counting, aggregation, enumerators, audio types.
#include <gtest/gtest.h>

#include "base-object.h"
#include "capture-graph.h"

#include <mmreg.h>

#include "media-type-helpers.h"
#include "outer-unknown.h"
#include "test-cameras.h"
#include "video-filter.h"

namespace
{

// Compares the global object count before and after a full life of a camera: created, connected,
// streaming and torn down. A reference leaked by any of these steps leaves the count above its
// start.
TEST(BaseClasses, EveryObjectIsCountedUntilTheLastReference)
{
	const LONG before = CBaseObject::ObjectsActive();
	{
		IBaseFilter *camera = create_camera(0);
		ASSERT_NE(nullptr, camera);
		EXPECT_GT(CBaseObject::ObjectsActive(), before);
		CaptureGraph graph;
		ASSERT_HRESULT_SUCCEEDED(graph.Build(camera));
		// The test gives up its own reference, so the graph's references must carry the camera
		// through rendering and running.
		camera->Release();
		ASSERT_HRESULT_SUCCEEDED(graph.Render());
		ASSERT_HRESULT_SUCCEEDED(graph.Run());
		ASSERT_TRUE(graph.log.WaitFor(
			[](const std::vector<SampleRecord> &r) { return r.size() >= 2; }, 20));
	}
	// The graph went out of scope with the block above, so its cleanup has finished before this
	// count is taken.
	EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

// Creates the camera as the inner part of another COM object. Its ordinary interfaces must then
// count and query on the outer object, while only the non-delegating IUnknown controls the inner
// object's own life.
TEST(BaseClasses, AggregatedCameraDelegatesToItsOuterObject)
{
	OuterUnknown outer;
	HRESULT hr = S_OK;
	CUnknown *object = CVCam::CreateCamera1(&outer, &hr);
	ASSERT_NE(nullptr, object);
	ASSERT_EQ(S_OK, hr);
	// The outer object keeps the inner one's non-delegating IUnknown.
	ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(
				IID_IUnknown, reinterpret_cast<void **>(&outer.inner)));
	IBaseFilter *filter = nullptr;
	ASSERT_EQ(S_OK,
		  outer.inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&filter)));
	EXPECT_EQ(2u, outer.count); // the reference went to the outer object

	IUnknown *identity = nullptr;
	// COM identity requires one IUnknown for the whole aggregate, so asking the inner filter must
	// yield the outer object.
	ASSERT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)));
	EXPECT_EQ(&outer, identity);
	EXPECT_EQ(1, outer.queries);
	identity->Release();
	filter->Release();
	EXPECT_EQ(1u, outer.count);
	// The filter reference was counted on the outer object, so the inner one holds just this
	// reference and reaches zero.
	EXPECT_EQ(0u, outer.inner->Release());
}

// Walks one enumerator through the twelve offered types, checking its position after each kind of
// call by the width it returns next.
TEST(BaseClasses, MediaTypeEnumeratorKeepsItsPlace)
{
	IBaseFilter *camera = create_camera(0);
	ASSERT_NE(nullptr, camera);
	IPin *pin = find_pin(camera, PINDIR_OUTPUT);
	ASSERT_NE(nullptr, pin);
	IEnumMediaTypes *types = nullptr;
	ASSERT_EQ(S_OK, pin->EnumMediaTypes(&types));

	AM_MEDIA_TYPE *got[3] = {};
	// The count pointer may be null only when one type is asked for. The refused call must not
	// advance, which the next call shows by returning entries 0 and 1.
	EXPECT_EQ(E_INVALIDARG, types->Next(2, got, nullptr));
	ULONG fetched = 0;
	ASSERT_EQ(S_OK, types->Next(2, got, &fetched));
	ASSERT_EQ(2u, fetched);
	EXPECT_EQ(1280, video_size(*got[1]).width);
	DeleteMediaType(got[0]);
	DeleteMediaType(got[1]);

	IEnumMediaTypes *clone = nullptr;
	ASSERT_EQ(S_OK, types->Clone(&clone));
	// The clone starts at entry 2, where the original stood, and reading from it leaves the
	// original there.
	ASSERT_EQ(S_OK, clone->Next(1, got, nullptr));
	EXPECT_EQ(960, video_size(*got[0]).width);
	DeleteMediaType(got[0]);
	clone->Release();

	// To the last of the twelve: four sizes in YUY2, NV12 and I420.
	EXPECT_EQ(S_OK, types->Skip(9));
	// Skipping 9 from entry 2 leads to entry 11, the last one, so a request for three gets one and
	// S_FALSE.
	ASSERT_EQ(S_FALSE, types->Next(3, got, &fetched));
	ASSERT_EQ(1u, fetched);
	EXPECT_EQ(640, video_size(*got[0]).width);
	DeleteMediaType(got[0]);
	EXPECT_EQ(S_FALSE, types->Skip(1));
	EXPECT_EQ(S_OK, types->Reset());
	ASSERT_EQ(S_OK, types->Next(1, got, nullptr));
	EXPECT_EQ(1920, video_size(*got[0]).width);
	DeleteMediaType(got[0]);
	types->Release();
	pin->Release();
	camera->Release();
}

struct AudioCase {
	const char *name;
	WORD tag;
	GUID subtype;
	// Bytes of format block expected: 18 for a plain WAVEFORMATEX, 40 for the extensible form.
	ULONG format_bytes;
};

class AudioMediaType : public ::testing::TestWithParam<AudioCase>
{
};

TEST_P(AudioMediaType, DescribesTheWaveFormat)
{
	const AudioCase &c = GetParam();
	WAVEFORMATEXTENSIBLE wave = {};
	wave.Format.wFormatTag = c.tag;
	wave.Format.nChannels = 2;
	wave.Format.nSamplesPerSec = 44100;
	// Two channels of 16 bits make a block of 4 bytes, and 44100 blocks a second make 176400
	// bytes.
	wave.Format.nAvgBytesPerSec = 176400;
	wave.Format.nBlockAlign = 4;
	wave.Format.wBitsPerSample = 16;
	if (c.tag == WAVE_FORMAT_EXTENSIBLE) {
		// cbSize counts the bytes after the WAVEFORMATEX part: 40 - 18 = 22. The subtype must then
		// come from SubFormat instead of the tag.
		wave.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
		wave.SubFormat = MEDIASUBTYPE_IEEE_FLOAT;
	}
	AM_MEDIA_TYPE type = {};
	ASSERT_EQ(S_OK, CreateAudioMediaType(&wave.Format, &type, TRUE));
	EXPECT_EQ(MEDIATYPE_Audio, type.majortype);
	EXPECT_EQ(c.subtype, type.subtype);
	EXPECT_EQ(FORMAT_WaveFormatEx, type.formattype);
	EXPECT_TRUE(type.bFixedSizeSamples);
	EXPECT_FALSE(type.bTemporalCompression);
	// One sample is one block, nBlockAlign bytes.
	EXPECT_EQ(4u, type.lSampleSize);
	ASSERT_EQ(c.format_bytes, type.cbFormat);
	EXPECT_EQ(0, memcmp(&wave, type.pbFormat, type.cbFormat));
	FreeMediaType(type);
}

INSTANTIATE_TEST_SUITE_P(BaseClasses, AudioMediaType,
			 ::testing::Values(AudioCase{"Pcm", WAVE_FORMAT_PCM, MEDIASUBTYPE_PCM, 18},
					   AudioCase{"Extensible", WAVE_FORMAT_EXTENSIBLE,
						     MEDIASUBTYPE_IEEE_FLOAT, 40}),
			 [](const ::testing::TestParamInfo<AudioCase> &info) {
				 return info.param.name;
			 });

// With FALSE as last argument the function must fill in the type's fields around an existing
// block. The unchanged pointer shows that no new block replaced it.
TEST(BaseClasses, AudioMediaTypeKeepsAFormatBlockWrittenBefore)
{
	WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
	CMediaType type;
	BYTE *block = type.AllocFormatBuffer(sizeof(wave));
	ASSERT_NE(nullptr, block);
	memcpy(block, &wave, sizeof(wave));
	ASSERT_EQ(S_OK, CreateAudioMediaType(&wave, &type, FALSE));
	EXPECT_EQ(block, type.pbFormat);
	EXPECT_EQ(sizeof(wave), type.cbFormat);
	EXPECT_EQ(MEDIASUBTYPE_PCM, type.subtype);
}

} // namespace
