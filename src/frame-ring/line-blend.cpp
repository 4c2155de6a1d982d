#include "line-blend.h"

#include <cstring>

#include <libyuv/cpu_id.h>
#include <libyuv/planar_functions.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LINE_BLEND_AVX2 1
#endif

namespace
{

#ifdef LINE_BLEND_AVX2
// How far ahead of the bytes being blended the next ones are asked for: far enough for
// memory to answer in time, measured on 1080p frames.
constexpr int32_t kPrefetchDistance = 4096;

// Blends the whole 32-byte steps of the lines and says how far it got. The weight is in
// 128ths and at least 1, so that the pair (128 - weight, weight) fits the signed bytes the
// multiply takes. A 32-bit Windows thread's stack is only 4-byte aligned; the attribute
// realigns it for the vector registers the compiler may spill.
__attribute__((target("avx2"), force_align_arg_pointer)) int32_t
blend_avx2(const uint8_t *first, const uint8_t *second, int32_t bytes, int32_t weight,
	   const uint8_t *plane_end, uint8_t *output)
{
	const __m256i weights = _mm256_set1_epi16(int16_t((weight << 8) | (128 - weight)));
	const __m256i rounding = _mm256_set1_epi16(64);
	int32_t i = 0;
	for (; i + 32 <= bytes; i += 32) {
		if (plane_end - (second + i) > kPrefetchDistance)
			_mm_prefetch(reinterpret_cast<const char *>(second + i + kPrefetchDistance),
				     _MM_HINT_T0);
		const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(first + i));
		const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(second + i));
		const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights);
		const __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights);
		_mm256_storeu_si256(
			reinterpret_cast<__m256i *>(output + i),
			_mm256_packus_epi16(
				_mm256_srli_epi16(_mm256_add_epi16(low, rounding), 7),
				_mm256_srli_epi16(_mm256_add_epi16(high, rounding), 7)));
	}
	return i;
}
#endif

} // namespace

void blend_lines(const uint8_t *first, const uint8_t *second, int32_t bytes, int32_t weight,
		 const uint8_t *plane_end, uint8_t *output)
{
	const int32_t weight_128 = weight >> 1;
	if (weight_128 == 0) {
		memcpy(output, first, size_t(bytes));
		return;
	}
#ifdef LINE_BLEND_AVX2
	if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
		// The bytes past the last whole 32, one at a time.
		for (int32_t i = blend_avx2(first, second, bytes, weight_128, plane_end, output);
		     i < bytes; i++)
			output[i] = uint8_t(
				(first[i] * (128 - weight_128) + second[i] * weight_128 + 64) >> 7);
		return;
	}
#endif
	libyuv::InterpolatePlane(first, 0, second, 0, output, 0, bytes, 1, weight);
}
