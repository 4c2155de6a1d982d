// One line of a plane scaled to another width with a two-tap (bilinear) filter: each
// output byte blends the two source bytes either side of its centre. The taps are worked
// out once per pair of widths; a line then runs eight outputs per SIMD step wherever the
// taps of eight outputs lie within 32 bytes (scales up to about 4:1 down; within 16, up
// to 2:1, one load does), a byte at a time otherwise. libyuv's own column filter works
// out each tap as it goes, which makes it slower than the conversion around it.
#pragma once

#include <cstddef>
#include <cstdint>

// What a filter run needs around its lines: the source line readable this many bytes
// past its width (they are read with weight 0), the output line writable this many
// bytes past its width.
constexpr int kLineFilterSourcePadding = 32;
constexpr int kLineFilterOutputPadding = 16;

struct LineFilterTap;
struct LineFilterBlock;

class LineFilter
{
public:
	LineFilter() = default;
	LineFilter(const LineFilter &) = delete;
	LineFilter &operator=(const LineFilter &) = delete;
	~LineFilter();

	// Works out the taps from `source_width` bytes to `width` bytes. False when out of
	// memory.
	bool plan(int32_t source_width, int32_t width);

	// Scales one line. `source` and `output` have the padding above.
	void run(const uint8_t *source, uint8_t *output) const;

private:
	int32_t width_ = 0;
	LineFilterTap *taps_ = nullptr; // one per output byte, the width rounded up to whole steps
	LineFilterBlock *blocks_ = nullptr; // one per eight outputs; null: a byte at a time
	int32_t block_count_ = 0;
	bool wide_ = false; // some block's taps span more than 16 source bytes
};
