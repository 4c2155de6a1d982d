// The audio device in Wine's real filter graph: created through the server's class
// factory, connected by the capture graph builder through the sample grabber to a null
// renderer, and fed by a writer of the audio ring in this process or in another one.
#include <gtest/gtest.h>

#include <dshow.h>
#include <mmreg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "audio-blocks.h"
#include "audio-clsid.h"
#include "capture-graph.h"
#include "ring-reader.h"
#include "ring-writer.h"
#include "server-module.h"

namespace
{

// 4096 bytes of the format last 232,199.5 units of 100 ns.
constexpr REFERENCE_TIME kBlockDuration = 232199;

bool silent(const SampleRecord &sample)
{
	for (uint8_t b : sample.data)
		if (b != 0)
			return false;
	return true;
}

// The block numbers of samples that hold a whole block or the end of one (where the pin
// takes up the sound within a block), -1 for silence, -2 for anything else.
std::vector<int> block_numbers(const std::vector<SampleRecord> &samples)
{
	std::vector<int> numbers;
	for (const SampleRecord &sample : samples) {
		const size_t size = sample.data.size();
		if (silent(sample)) {
			numbers.push_back(-1);
			continue;
		}
		const int k =
			size <= 4096 ? block_number(sample.data.data(), size, 4096 - size) : -1;
		numbers.push_back(k >= 0 ? k : -2);
	}
	return numbers;
}

std::vector<int> sounding(const std::vector<int> &numbers)
{
	std::vector<int> blocks;
	for (int k : numbers)
		if (k != -1)
			blocks.push_back(k);
	return blocks;
}

// The sound blocks come one after the other, each whole, none twice and none left out.
void expect_consecutive(const std::vector<int> &blocks)
{
	int out_of_line = 0;
	for (size_t i = 1; i < blocks.size(); i++)
		out_of_line += blocks[i] != blocks[i - 1] + 1;
	EXPECT_EQ(0, out_of_line) << "of " << blocks.size() << " blocks";
	EXPECT_EQ(0, std::count(blocks.begin(), blocks.end(), -2)) << "pieces of blocks";
}

// Each sample starts where the one before it stopped, but for up to `jumps` that start
// later, as the line does when the graph kept it from delivering for the lag limit.
void expect_contiguous(const std::vector<SampleRecord> &samples, int jumps = 0)
{
	int gaps = 0, overlaps = 0;
	for (size_t i = 1; i < samples.size(); i++) {
		gaps += samples[i].start > samples[i - 1].end;
		overlaps += samples[i].start < samples[i - 1].end;
	}
	EXPECT_EQ(0, overlaps) << "of " << samples.size() << " samples";
	EXPECT_LE(gaps, jumps) << "of " << samples.size() << " samples";
}

// A sample lasts as long as its sound, on the writer's clock: within a 16th of it for the
// rate of that clock against the graph's and the refinements of it while the sound flows.
void expect_lasts_its_sound(const SampleRecord &sample)
{
	const double lasts = double(sample.data.size()) * 10000000 / 176400;
	EXPECT_NEAR(double(sample.end - sample.start), lasts, lasts / 16 + 1);
}

class AudioDevice : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(server.Loaded());
		ASSERT_EQ(server.Create(CLSID_TevraAudio, IID_IBaseFilter,
					reinterpret_cast<void **>(&filter)),
			  S_OK);
		ASSERT_HRESULT_SUCCEEDED(graph.Build(filter, MEDIATYPE_Audio));
		graph.log.KeepData();
	}
	void TearDown() override
	{
		if (host.joinable())
			host.join();
		graph.Stop();
		if (filter)
			filter->Release();
		if (writer.header)
			ring_close_writer(&writer);
	}

	// A host that pushes blocks first to last in real time (of its clock, `skew_ppm`
	// off the device's), on a thread of its own.
	void Stream(int first, int last, int jump = INT32_MAX, uint64_t shift = 0, int skew_ppm = 0)
	{
		if (host.joinable())
			host.join();
		host = std::thread(stream_blocks, &writer, first, last, jump, shift, skew_ppm);
	}

	// Polls the samples until `done` holds for them, for up to `seconds`.
	bool WaitUntil(const std::function<bool(const std::vector<SampleRecord> &)> &done,
		       double seconds = 60)
	{
		const auto end =
			std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < end) {
			if (done(graph.log.Records()))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return done(graph.log.Records());
	}

	bool WaitForBlock(int k, double seconds = 60)
	{
		return WaitUntil(
			[k](const std::vector<SampleRecord> &samples) {
				const std::vector<int> numbers = block_numbers(samples);
				return std::find(numbers.begin(), numbers.end(), k) !=
				       numbers.end();
			},
			seconds);
	}

	// Waits until `count` more samples than now have arrived.
	bool WaitForMore(size_t count)
	{
		const size_t target = graph.log.Records().size() + count;
		return graph.log.WaitFor(target, 60);
	}

	// Tries to create the audio ring as a restarted host would, until it succeeds.
	bool RecreateRing(double seconds = 30)
	{
		const auto end =
			std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		while (std::chrono::steady_clock::now() < end) {
			if (create_audio_ring(&writer))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return false;
	}

	IAMBufferNegotiation *Negotiation()
	{
		IAMBufferNegotiation *negotiation = nullptr;
		graph.DevicePin()->QueryInterface(IID_IAMBufferNegotiation,
						  reinterpret_cast<void **>(&negotiation));
		return negotiation;
	}

	ServerModule server;
	IBaseFilter *filter = nullptr;
	CaptureGraph graph;
	FrameRing writer{};
	std::thread host;
};

TEST_F(AudioDevice, WithoutWriterSilenceRunsOnAContiguousTimeLineInRealTime)
{
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(40, 60));
	graph.Stop();
	const std::vector<SampleRecord> samples = graph.log.Records();
	// The line starts at 0; FFmpeg takes a start of 0 for no time, so it is stamped 1.
	EXPECT_EQ(samples[0].start, 1);
	EXPECT_EQ(samples[0].end, 232199);
	EXPECT_EQ(samples[1].end, 464399);
	for (size_t i = 0; i < samples.size(); i++) {
		SCOPED_TRACE(testing::Message() << "sample " << i);
		EXPECT_TRUE(samples[i].timed);
		EXPECT_EQ(samples[i].data.size(), 4096u);
		EXPECT_TRUE(silent(samples[i]));
		// 4096 bytes last 232,199.5 units: the line keeps the half units. The first
		// sample's line starts at 0, before its stamp.
		const REFERENCE_TIME lasts = samples[i].end - samples[i].start + (i == 0 ? 1 : 0);
		EXPECT_GE(lasts, kBlockDuration);
		EXPECT_LE(lasts, kBlockDuration + 1);
	}
	expect_contiguous(samples);
	// Silence comes as fast as it lasts, not as fast as the graph takes it.
	const double lasted = double(samples.back().end - samples.front().start) / 1e7;
	const double took = double(samples.back().arrival - samples.front().arrival) / 1e7;
	EXPECT_LT(lasted, took + 0.5);
}

TEST_F(AudioDevice, StopAndRunAgainStartsTheTimeLineAtZero)
{
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(5, 60));
	ASSERT_HRESULT_SUCCEEDED(graph.Stop());
	const size_t first_run = graph.log.Records().size();
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(first_run + 2, 60));
	EXPECT_EQ(graph.log.Records()[first_run].start, 1);
}

TEST_F(AudioDevice, LiveSoundArrivesInOrderOnAContiguousLine)
{
	ASSERT_TRUE(create_audio_ring(&writer));
	Stream(0, 150);
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitForBlock(140));
	// The host goes quiet without closing its ring: silence, on the same line.
	host.join();
	ASSERT_TRUE(WaitForMore(10));
	EXPECT_EQ(block_numbers(graph.log.Records()).back(), -1);

	// It goes on with a jump in its sound: the pin follows it there. (Its last block
	// before the pause comes only now: a block is read once the next one has begun.)
	Stream(300, 400);
	ASSERT_TRUE(WaitForBlock(390));
	graph.Stop();
	const std::vector<int> all = sounding(block_numbers(graph.log.Records()));
	const auto resumed = std::find_if(all.begin(), all.end(), [](int k) { return k >= 300; });
	const std::vector<int> first_run(all.begin(), resumed), second_run(resumed, all.end());
	EXPECT_GE(first_run.size(), 100u);
	EXPECT_EQ(first_run.back(), 150);
	expect_consecutive(first_run);
	EXPECT_GE(second_run.size(), 60u);
	expect_consecutive(second_run);
	expect_contiguous(graph.log.Records());
}

TEST_F(AudioDevice, WriterClockThatLeapsAheadIsFollowedOnTheSameLine)
{
	ASSERT_TRUE(create_audio_ring(&writer));
	// From block 100 on the writer's clock is an hour ahead. Stamped as it says, that
	// sound would be due in an hour, and the renderer would hold it (and the pin) until
	// then.
	constexpr uint64_t kHour = 3600000000000;
	Stream(0, 250, 100, kHour);
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitForBlock(240, 30));
	graph.Stop();
	const std::vector<int> blocks = sounding(block_numbers(graph.log.Records()));
	const auto leap = std::find(blocks.begin(), blocks.end(), 100);
	ASSERT_NE(leap, blocks.end());
	expect_consecutive(std::vector<int>(blocks.begin(), leap));
	expect_consecutive(std::vector<int>(leap + 1, blocks.end()));
	expect_contiguous(graph.log.Records());
}

class SkewedWriter : public AudioDevice, public ::testing::WithParamInterface<int>
{
};

TEST_P(SkewedWriter, IsHeardBlockForBlockOnTheWritersClock)
{
	// A host whose clock runs 1.5 % fast or slow against the graph's: over nine seconds
	// its sound drifts as far from the graph's time as 500 ppm do in four and a half
	// minutes. The pin follows the host's clock: no block lost or heard twice.
	ASSERT_TRUE(create_audio_ring(&writer));
	Stream(0, 400, INT32_MAX, 0, GetParam());
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitForBlock(390));
	graph.Stop();
	const std::vector<int> blocks = sounding(block_numbers(graph.log.Records()));
	EXPECT_GE(blocks.size(), 350u);
	expect_consecutive(blocks);
	expect_contiguous(graph.log.Records());
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, SkewedWriter, ::testing::Values(-15000, 15000),
			 [](const testing::TestParamInfo<int> &info) {
				 return info.param < 0 ? "Slow" : "Fast";
			 });

TEST_F(AudioDevice, WriterThatStopsGetsSilenceAndItsRingBackAfterARestart)
{
	ASSERT_TRUE(create_audio_ring(&writer));
	Stream(0, 60);
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitForBlock(50));
	host.join();
	ring_close_writer(&writer);
	const size_t stopped = graph.log.Records().size();
	// The pin lets go of the stopped ring, so the name is free for the next writer.
	ASSERT_TRUE(RecreateRing());
	ASSERT_TRUE(WaitForMore(5));
	Stream(200, 300);
	ASSERT_TRUE(WaitForBlock(290));
	graph.Stop();
	const std::vector<int> numbers = block_numbers(graph.log.Records());
	const std::vector<int> after =
		sounding(std::vector<int>(numbers.begin() + long(stopped), numbers.end()));
	ASSERT_FALSE(after.empty());
	EXPECT_GE(after.front(), 200);
	expect_consecutive(after);
	expect_contiguous(graph.log.Records());
}

// A host that crashed leaves its ring as it was, ready or still starting; the pin must
// neither replay its old blocks nor keep the name from the restarted host.
struct CrashCase {
	const char *name;
	int blocks;
};

class CrashedWriter : public AudioDevice, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(CrashedWriter, DoesNotKeepTheRingFromTheRestartedHost)
{
	const CrashCase &crash = GetParam();
	ChildProcess peer(RING_PEER_PATH, {"audio", "blocks=" + std::to_string(crash.blocks)});
	ASSERT_TRUE(peer.Started());
	// The peer's ring is there once it can no longer be created.
	FrameRing probe{};
	ASSERT_TRUE(WaitUntil([&](const std::vector<SampleRecord> &) {
		const bool open = ring_open_reader(&probe, KindAudio);
		const bool written = open && ring_read_state(&probe) != RingStopped;
		ring_close_reader(&probe, nullptr);
		return written;
	}));
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitForMore(20));
	peer.Kill();

	ASSERT_TRUE(RecreateRing());
	Stream(100, 200);
	ASSERT_TRUE(WaitForBlock(190));
	graph.Stop();
	// Nothing of the dead host's blocks: a writer that never moves is not followed.
	const std::vector<int> blocks = sounding(block_numbers(graph.log.Records()));
	ASSERT_FALSE(blocks.empty());
	EXPECT_GE(blocks.front(), 100);
	expect_consecutive(blocks);
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, CrashedWriter,
			 ::testing::Values(CrashCase{"Ready", 30}, CrashCase{"Starting", 5}),
			 [](const testing::TestParamInfo<CrashCase> &info) {
				 return std::string(info.param.name);
			 });

TEST_F(AudioDevice, SamplesSmallerThanABlockCarryAllOfItInTime)
{
	IAMBufferNegotiation *negotiation = Negotiation();
	ASSERT_NE(negotiation, nullptr);
	const ALLOCATOR_PROPERTIES small = {-1, 1000, -1, -1};
	ASSERT_EQ(negotiation->SuggestAllocatorProperties(&small), S_OK);
	negotiation->Release();
	ASSERT_TRUE(create_audio_ring(&writer));
	Stream(0, 120);
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(WaitUntil([](const std::vector<SampleRecord> &samples) {
		size_t bytes = 0;
		for (const SampleRecord &sample : samples)
			if (!silent(sample))
				bytes += sample.data.size();
		return bytes >= 10 * 4096;
	}));
	graph.Stop();

	// Each block comes as pieces of 1000, 1000, 1000, 1000 and 96 bytes, one after the
	// other on the line.
	const std::vector<SampleRecord> samples = graph.log.Records();
	size_t i = 0;
	while (i < samples.size() && silent(samples[i]))
		i++;
	// The first sound may begin within a block; the blocks after it come whole.
	while (i < samples.size() &&
	       block_number(samples[i].data.data(), samples[i].data.size(), 0) < 0)
		i++;
	ASSERT_LT(i + 1, samples.size());
	const int first = block_number(samples[i].data.data(), samples[i].data.size(), 0);
	for (int k = first; k < first + 5; k++) {
		size_t offset = 0;
		while (offset < 4096) {
			SCOPED_TRACE(testing::Message() << "block " << k << " offset " << offset);
			ASSERT_LT(i, samples.size());
			const SampleRecord &sample = samples[i++];
			EXPECT_EQ(sample.size, 1000);
			ASSERT_EQ(sample.data.size(), std::min<size_t>(1000, 4096 - offset));
			EXPECT_EQ(block_number(sample.data.data(), sample.data.size(), offset), k);
			expect_lasts_its_sound(sample);
			offset += sample.data.size();
		}
	}
	expect_contiguous(samples);
}

struct Suggestion {
	const char *name;
	ALLOCATOR_PROPERTIES suggested;
	long buffer_size; // what the pin takes of it
};

class AllocatorSuggestion : public AudioDevice, public ::testing::WithParamInterface<Suggestion>
{
};

TEST_P(AllocatorSuggestion, SizesTheSampleBuffersInWholeSampleFrames)
{
	const Suggestion &c = GetParam();
	IAMBufferNegotiation *negotiation = Negotiation();
	ASSERT_NE(negotiation, nullptr);
	ALLOCATOR_PROPERTIES reported;
	EXPECT_EQ(negotiation->GetAllocatorProperties(&reported), VFW_E_NOT_CONNECTED);
	EXPECT_EQ(negotiation->SuggestAllocatorProperties(nullptr), E_POINTER);
	ASSERT_EQ(negotiation->SuggestAllocatorProperties(&c.suggested), S_OK);
	ASSERT_HRESULT_SUCCEEDED(graph.Render());

	EXPECT_EQ(negotiation->SuggestAllocatorProperties(&c.suggested), VFW_E_ALREADY_CONNECTED);
	EXPECT_EQ(negotiation->GetAllocatorProperties(nullptr), E_POINTER);
	ASSERT_EQ(negotiation->GetAllocatorProperties(&reported), S_OK);
	// What the allocator uses, not what the client asked for.
	EXPECT_EQ(reported.cbBuffer, c.buffer_size);
	EXPECT_GE(reported.cBuffers, std::max(c.suggested.cBuffers, 1L));
	negotiation->Release();

	ASSERT_TRUE(create_audio_ring(&writer));
	Stream(0, 150);
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	// Two seconds of samples, at their pace: a sample is as long as its sound, and the
	// next comes when that has gone by.
	const auto two_seconds = [](const std::vector<SampleRecord> &samples) {
		return !samples.empty() && samples.back().end - samples.front().start >= 20000000;
	};
	ASSERT_TRUE(WaitUntil(two_seconds, 30));
	graph.Stop();
	const std::vector<SampleRecord> samples = graph.log.Records();
	for (const SampleRecord &sample : samples) {
		EXPECT_EQ(sample.size, c.buffer_size);
		EXPECT_GT(sample.data.size(), 0u);
		EXPECT_LE(long(sample.data.size()), c.buffer_size);
		EXPECT_EQ(sample.data.size() % 4, 0u);
		expect_lasts_its_sound(sample);
	}
	// Samples of a millisecond come a thousand a second: a busy machine that holds the
	// graph up for the lag limit makes the line jump ahead, once or twice in two seconds.
	expect_contiguous(samples, 2);
	const double lasted = double(samples.back().end - samples.front().start) / 1e7;
	const double took = double(samples.back().arrival - samples.front().arrival) / 1e7;
	EXPECT_LT(lasted, took + 1.5) << samples.size() << " samples";
}

INSTANTIATE_TEST_SUITE_P(
	AudioDevice, AllocatorSuggestion,
	::testing::Values(Suggestion{"Larger", {4, 8192, 1, 0}, 8192},
			  Suggestion{"NoneGiven", {-1, -1, -1, -1}, 4096},
			  Suggestion{"ZerosKeepTheDefaults", {0, 0, 0, 0}, 4096},
			  // Rounded down to whole sample frames of four bytes.
			  Suggestion{"PartOfASampleFrame", {-1, 1001, -1, -1}, 1000},
			  // At least a millisecond of sound, at most a second.
			  Suggestion{"SmallerThanASampleFrame", {-1, 2, -1, -1}, 180},
			  Suggestion{"LongerThanASecond", {-1, 1000000, -1, -1}, 176400}),
	[](const testing::TestParamInfo<Suggestion> &info) {
		return std::string(info.param.name);
	});

class AudioClockChange : public AudioDevice, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AudioClockChange, StreamTimeGoesOnAcrossIt)
{
	// The graph takes its clock away while the microphone runs, or gives it one.
	const bool clock_before = GetParam();
	ASSERT_HRESULT_SUCCEEDED(graph.Render());
	if (!clock_before)
		ASSERT_HRESULT_SUCCEEDED(graph.RemoveClock());
	ASSERT_HRESULT_SUCCEEDED(graph.Run());
	ASSERT_TRUE(graph.log.WaitFor(60, 60));
	const size_t before = graph.log.Records().size();
	ASSERT_HRESULT_SUCCEEDED(clock_before ? graph.RemoveClock() : graph.DefaultClock());
	ASSERT_TRUE(graph.log.WaitFor(before + 40, 60));
	graph.Stop();
	const std::vector<SampleRecord> samples = graph.log.Records();
	expect_contiguous(samples);
	int late = 0;
	for (size_t i = 1; i < samples.size(); i++)
		late += samples[i].arrival - samples[i - 1].arrival > 3000000;
	EXPECT_EQ(0, late) << "samples that came 300 ms or more after the one before";
}

INSTANTIATE_TEST_SUITE_P(AudioDevice, AudioClockChange, ::testing::Values(true, false),
			 [](const testing::TestParamInfo<bool> &info) {
				 return info.param ? "Removed" : "Given";
			 });

// The one format, as a client reads it.
WAVEFORMATEX pcm_format()
{
	return {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
}

void set_pcm_type(AM_MEDIA_TYPE *type, const WAVEFORMATEX &format, ULONG format_size)
{
	*type = AM_MEDIA_TYPE{};
	type->majortype = MEDIATYPE_Audio;
	type->subtype = MEDIASUBTYPE_PCM;
	type->formattype = FORMAT_WaveFormatEx;
	type->bFixedSizeSamples = TRUE;
	type->lSampleSize = 4;
	type->cbFormat = format_size;
	type->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(format_size));
	memset(type->pbFormat, 0, format_size);
	memcpy(type->pbFormat, &format, sizeof(format));
}

void free_type(AM_MEDIA_TYPE *type)
{
	CoTaskMemFree(type->pbFormat);
	if (type->pUnk)
		type->pUnk->Release();
}

void expect_pcm_type(const AM_MEDIA_TYPE &type)
{
	EXPECT_TRUE(type.majortype == MEDIATYPE_Audio);
	EXPECT_TRUE(type.subtype == MEDIASUBTYPE_PCM);
	EXPECT_TRUE(type.formattype == FORMAT_WaveFormatEx);
	EXPECT_TRUE(type.bFixedSizeSamples);
	EXPECT_EQ(type.lSampleSize, 4u);
	ASSERT_EQ(type.cbFormat, 18u);
	const WAVEFORMATEX expected = pcm_format();
	EXPECT_EQ(memcmp(type.pbFormat, &expected, 18), 0);
}

TEST_F(AudioDevice, OffersOneFormat)
{
	IEnumMediaTypes *types = nullptr;
	ASSERT_EQ(graph.DevicePin()->EnumMediaTypes(&types), S_OK);
	AM_MEDIA_TYPE *offered[2] = {};
	ULONG count = 0;
	EXPECT_EQ(types->Next(2, offered, &count), S_FALSE);
	types->Release();
	ASSERT_EQ(count, 1u);
	expect_pcm_type(*offered[0]);
	free_type(offered[0]);
	CoTaskMemFree(offered[0]);

	IAMStreamConfig *config = graph.Find<IAMStreamConfig>(IID_IAMStreamConfig);
	ASSERT_NE(config, nullptr);
	int capabilities = 0, size = 0;
	EXPECT_EQ(config->GetNumberOfCapabilities(&capabilities, &size), S_OK);
	EXPECT_EQ(capabilities, 1);
	EXPECT_EQ(size, int(sizeof(AUDIO_STREAM_CONFIG_CAPS)));
	// Every index describes the one format.
	for (int index : {0, 5}) {
		SCOPED_TRACE(testing::Message() << "capability " << index);
		AM_MEDIA_TYPE *type = nullptr;
		AUDIO_STREAM_CONFIG_CAPS caps = {};
		ASSERT_EQ(config->GetStreamCaps(index, &type, reinterpret_cast<BYTE *>(&caps)),
			  S_OK);
		expect_pcm_type(*type);
		free_type(type);
		CoTaskMemFree(type);
		EXPECT_TRUE(caps.guid == MEDIATYPE_Audio);
		EXPECT_EQ(caps.MinimumChannels, 2u);
		EXPECT_EQ(caps.MaximumChannels, 2u);
		EXPECT_EQ(caps.MinimumBitsPerSample, 16u);
		EXPECT_EQ(caps.MaximumBitsPerSample, 16u);
		EXPECT_EQ(caps.MinimumSampleFrequency, 44100u);
		EXPECT_EQ(caps.MaximumSampleFrequency, 44100u);
	}
	AM_MEDIA_TYPE *current = nullptr;
	ASSERT_EQ(config->GetFormat(&current), S_OK);
	expect_pcm_type(*current);
	free_type(current);
	CoTaskMemFree(current);
	config->Release();
}

struct FormatCase {
	const char *name;
	std::function<void(AM_MEDIA_TYPE *, WAVEFORMATEX *)> change;
	bool accepted;
};

class FormatProposal : public AudioDevice, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(FormatProposal, IsAcceptedOnlyWhenIdentical)
{
	WAVEFORMATEX format = pcm_format();
	AM_MEDIA_TYPE type;
	set_pcm_type(&type, format, sizeof(format));
	GetParam().change(&type, reinterpret_cast<WAVEFORMATEX *>(type.pbFormat));

	EXPECT_EQ(graph.DevicePin()->QueryAccept(&type), GetParam().accepted ? S_OK : S_FALSE);
	IAMStreamConfig *config = graph.Find<IAMStreamConfig>(IID_IAMStreamConfig);
	ASSERT_NE(config, nullptr);
	EXPECT_EQ(config->SetFormat(&type), GetParam().accepted ? S_OK : E_FAIL);
	config->Release();
	EXPECT_EQ(SUCCEEDED(graph.ConnectWith(&type)), GetParam().accepted);
	free_type(&type);
}

INSTANTIATE_TEST_SUITE_P(
	AudioDevice, FormatProposal,
	::testing::Values(FormatCase{"Identical", [](AM_MEDIA_TYPE *, WAVEFORMATEX *) {}, true},
			  FormatCase{"OtherRate",
				     [](AM_MEDIA_TYPE *, WAVEFORMATEX *f) {
					     f->nSamplesPerSec = 48000;
					     f->nAvgBytesPerSec = 192000;
				     },
				     false},
			  FormatCase{"Mono",
				     [](AM_MEDIA_TYPE *, WAVEFORMATEX *f) {
					     f->nChannels = 1;
					     f->nBlockAlign = 2;
					     f->nAvgBytesPerSec = 88200;
				     },
				     false},
			  FormatCase{"FloatSamples",
				     [](AM_MEDIA_TYPE *t, WAVEFORMATEX *f) {
					     f->wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
					     t->subtype = MEDIASUBTYPE_IEEE_FLOAT;
				     },
				     false},
			  FormatCase{"OtherSubtype",
				     [](AM_MEDIA_TYPE *t, WAVEFORMATEX *) {
					     t->subtype = MEDIASUBTYPE_MPEG1AudioPayload;
				     },
				     false},
			  FormatCase{"LongerFormatBlock",
				     [](AM_MEDIA_TYPE *t, WAVEFORMATEX *) {
					     t->pbFormat = static_cast<BYTE *>(
						     CoTaskMemRealloc(t->pbFormat, 20));
					     t->pbFormat[18] = t->pbFormat[19] = 0;
					     t->cbFormat = 20;
				     },
				     false},
			  // A PCMWAVEFORMAT without cbSize describes the same sound, but is not the
			  // pin's format block.
			  FormatCase{"ShorterFormatBlock",
				     [](AM_MEDIA_TYPE *t, WAVEFORMATEX *) { t->cbFormat = 16; },
				     false},
			  FormatCase{"NoFormatBlock",
				     [](AM_MEDIA_TYPE *t, WAVEFORMATEX *) {
					     CoTaskMemFree(t->pbFormat);
					     t->pbFormat = nullptr;
					     t->cbFormat = 0;
				     },
				     false}),
	[](const testing::TestParamInfo<FormatCase> &info) {
		return std::string(info.param.name);
	});

TEST_F(AudioDevice, FilterAndPinAnswerAsACaptureSource)
{
	IAMStreamConfig *from_filter = nullptr, *from_pin = nullptr;
	ASSERT_EQ(filter->QueryInterface(IID_IAMStreamConfig,
					 reinterpret_cast<void **>(&from_filter)),
		  S_OK);
	ASSERT_EQ(graph.DevicePin()->QueryInterface(IID_IAMStreamConfig,
						    reinterpret_cast<void **>(&from_pin)),
		  S_OK);
	EXPECT_EQ(from_filter, from_pin);
	from_filter->Release();
	from_pin->Release();

	IAMFilterMiscFlags *flags = nullptr;
	ASSERT_EQ(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void **>(&flags)),
		  S_OK);
	EXPECT_EQ(flags->GetMiscFlags(), ULONG(AM_FILTER_MISC_FLAGS_IS_SOURCE));
	flags->Release();

	IKsPropertySet *properties = nullptr;
	ASSERT_EQ(
		filter->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void **>(&properties)),
		S_OK);
	GUID category = GUID_NULL;
	DWORD returned = 0, support = 0;
	EXPECT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
				  sizeof(category), &returned),
		  S_OK);
	EXPECT_TRUE(category == PIN_CATEGORY_CAPTURE);
	EXPECT_EQ(returned, sizeof(GUID));
	EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support),
		  S_OK);
	EXPECT_EQ(support, DWORD(KSPROPERTY_SUPPORT_GET));
	EXPECT_EQ(properties->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
				  sizeof(category)),
		  E_NOTIMPL);
	properties->Release();
}

} // namespace
