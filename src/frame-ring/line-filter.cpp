#include "line-filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <libyuv/cpu_id.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LINE_FILTER_SSSE3 1
#endif

namespace
{

// Weights are 64ths: a tap's pair (64 - weight, weight) then fits the signed bytes the
// SIMD multiply takes, and a sum of two taps fits its 16-bit lanes.
constexpr int kWeightBits = 6;
constexpr int kWeightOne = 1 << kWeightBits;

// Eight outputs per block; one SIMD step writes two blocks.
constexpr int kBlockOutputs = 8;
constexpr int kStepOutputs = 16;

} // namespace

// Output byte = (source[index] * (64 - weight) + source[index + 1] * weight + 32) / 64.
struct LineFilterTap {
	int32_t index;
	int32_t weight;
};

// The taps of eight outputs as the SIMD step reads them: 32 source bytes from `offset`,
// shuffled into the pairs (first, second) of each output, and the pairs' weights.
struct LineFilterBlock {
	uint8_t low[16];  // pair bytes from the first 16 source bytes, 0x80 for none
	uint8_t high[16]; // pair bytes from the next 16
	int8_t weights[16];
	int32_t offset;
};

LineFilter::~LineFilter()
{
	free(taps_);
	free(blocks_);
}

bool LineFilter::plan(int32_t source_width, int32_t width)
{
	free(taps_);
	free(blocks_);
	blocks_ = nullptr;
	wide_ = false;
	width_ = width;
	block_count_ = (width + kStepOutputs - 1) / kStepOutputs * (kStepOutputs / kBlockOutputs);
	const int32_t taps = block_count_ * kBlockOutputs;
	taps_ = static_cast<LineFilterTap *>(malloc(sizeof(LineFilterTap) * size_t(taps)));
	if (!taps_)
		return false;
	// Each output's centre on the source line, as both ends of the lines line up; the
	// outputs past the width (of the last step) repeat the last source byte.
	const double step = double(source_width) / width;
	for (int32_t x = 0; x < taps; x++) {
		const double centre = std::fmax(0.0, (x + 0.5) * step - 0.5);
		int32_t index = int32_t(centre);
		int32_t weight = int32_t(lround((centre - index) * kWeightOne));
		if (weight == kWeightOne) {
			index++;
			weight = 0;
		}
		if (index >= source_width - 1 || x >= width) {
			index = source_width - 1;
			weight = 0;
		}
		taps_[x] = {index, weight};
	}

#ifdef LINE_FILTER_SSSE3
	if (!libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3))
		return true;
	blocks_ = static_cast<LineFilterBlock *>(
		malloc(sizeof(LineFilterBlock) * size_t(block_count_)));
	if (!blocks_)
		return false;
	for (int32_t b = 0; b < block_count_; b++) {
		LineFilterBlock &block = blocks_[b];
		const LineFilterTap *tap = taps_ + b * kBlockOutputs;
		block.offset = tap[0].index;
		for (int k = 0; k < kBlockOutputs; k++) {
			const int32_t first = tap[k].index - block.offset;
			if (first + 1 >= 32) {
				// A scale this far down leaves the whole line to the byte-wise
				// loop.
				free(blocks_);
				blocks_ = nullptr;
				return true;
			}
			wide_ = wide_ || first + 1 >= 16;
			for (int side = 0; side < 2; side++) {
				const int32_t at = first + side;
				block.low[2 * k + side] = uint8_t(at < 16 ? at : 0x80);
				block.high[2 * k + side] = uint8_t(at >= 16 ? at - 16 : 0x80);
			}
			block.weights[2 * k] = int8_t(kWeightOne - tap[k].weight);
			block.weights[2 * k + 1] = int8_t(tap[k].weight);
		}
	}
#endif
	return true;
}

namespace
{

#ifdef LINE_FILTER_SSSE3
// Eight outputs: their pairs shuffled out of the 16 (or, when `wide`, 32) source bytes
// from the block's offset, weighed, summed and rounded to 16-bit lanes.
template <bool wide>
__attribute__((target("ssse3"), always_inline)) inline __m128i
filter_block(const LineFilterBlock &block, const uint8_t *source)
{
	const uint8_t *at = source + block.offset;
	__m128i pairs =
		_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)),
				 _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.low)));
	if (wide)
		pairs = _mm_or_si128(
			pairs,
			_mm_shuffle_epi8(
				_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 16)),
				_mm_loadu_si128(reinterpret_cast<const __m128i *>(block.high))));
	const __m128i sum = _mm_maddubs_epi16(
		pairs, _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.weights)));
	return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(kWeightOne / 2)), kWeightBits);
}

// A 32-bit Windows thread's stack is only 4-byte aligned; the attribute realigns it for
// the vector registers the compiler may spill.
template <bool wide>
__attribute__((target("ssse3"), force_align_arg_pointer)) void
run_blocks(const LineFilterBlock *blocks, int32_t count, const uint8_t *source, uint8_t *output)
{
	for (int32_t b = 0; b < count; b += 2) {
		const __m128i first = filter_block<wide>(blocks[b], source);
		const __m128i second = filter_block<wide>(blocks[b + 1], source);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(output + b * kBlockOutputs),
				 _mm_packus_epi16(first, second));
	}
}
#endif

} // namespace

void LineFilter::run(const uint8_t *source, uint8_t *output) const
{
#ifdef LINE_FILTER_SSSE3
	if (blocks_) {
		if (wide_)
			run_blocks<true>(blocks_, block_count_, source, output);
		else
			run_blocks<false>(blocks_, block_count_, source, output);
		return;
	}
#endif
	for (int32_t x = 0; x < width_; x++) {
		const LineFilterTap &t = taps_[x];
		const uint8_t *s = source + t.index;
		output[x] = uint8_t(
			(s[0] * (kWeightOne - t.weight) + s[1] * t.weight + kWeightOne / 2) >>
			kWeightBits);
	}
}
