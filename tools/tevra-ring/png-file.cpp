/*
 * Turns a YUY2 picture into a complete PNG in memory, then writes it to disk in one call. Rows
 * become RGB behind a filter byte, zlib_stored wraps them as a zlib stream, and chunk frames each
 * part with its length and checksum.
 */
#include "png-file.h"

#include <cstdio>
#include <vector>

// The PNG is written with stored (uncompressed) deflate blocks: the tool then needs no
// compression library on either platform, and a few hundred kilobytes per picture do
// not matter for a debugging tool.
namespace
{

uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc = 0)
{
	crc = ~crc;
	for (size_t i = 0; i < size; i++) {
		crc ^= data[i];
		for (int k = 0; k < 8; k++)
			crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
	}
	return ~crc;
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
	put32(out, uint32_t(data.size()));
	// The checksum covers type and data but not the length, so its start is taken after the
	// length.
	const size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	put32(out, crc32(&out[start], out.size() - start));
}

std::vector<uint8_t> zlib_stored(const std::vector<uint8_t> &raw)
{
	std::vector<uint8_t> out = {0x78, 0x01};
	uint32_t a = 1, b = 0;
	for (uint8_t byte : raw) {
		// Adler-32 over the raw bytes; both sums stay below 65521, so each fits its 16 bits when
		// they are joined at the end.
		a = (a + byte) % 65521;
		b = (b + a) % 65521;
	}
	size_t offset = 0;
	// A stored block's length has 16 bits, so the 922,080 raw bytes of a 640x480 picture take 14
	// full blocks and a last one of 4,590. Empty input still yields one final block, which the
	// stream needs.
	do {
		const size_t n = raw.size() - offset < 65535 ? raw.size() - offset : 65535;
		out.push_back(offset + n == raw.size() ? 1 : 0);
		out.push_back(uint8_t(n));
		out.push_back(uint8_t(n >> 8));
		out.push_back(uint8_t(~n));
		out.push_back(uint8_t(~n >> 8));
		out.insert(out.end(), raw.begin() + offset, raw.begin() + offset + n);
		offset += n;
	} while (offset < raw.size());
	put32(out, b << 16 | a);
	return out;
}

uint8_t clamp(int v)
{
	return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 limited range, the scaler's default for YUV.
void to_rgb(int y, int u, int v, uint8_t *rgb)
{
	const int c = (y - 16) * 298, d = u - 128, e = v - 128;
	// Coefficients are scaled by 256, and 128 rounds before the shift: y = 235 with u and v at 128
	// gives (65262 + 128) >> 8 = 255.
	rgb[0] = clamp((c + 409 * e + 128) >> 8);
	rgb[1] = clamp((c - 100 * d - 208 * e + 128) >> 8);
	rgb[2] = clamp((c + 516 * d + 128) >> 8);
}

} // namespace

bool write_yuy2_png(const std::string &path, const uint8_t *yuy2, int32_t width, int32_t height,
		    int32_t stride)
{
	std::vector<uint8_t> raw;
	raw.reserve(size_t(width * 3 + 1) * height);
	for (int32_t y = 0; y < height; y++) {
		raw.push_back(0); // no filter
		const uint8_t *line = yuy2 + size_t(y) * stride;
		for (int32_t x = 0; x < width; x++) {
			// Two pixels share four bytes, Y0 U Y1 V: x = 3 uses the group at byte 4 and takes its
			// luma from byte 6.
			const uint8_t *pair = line + (x / 2) * 4;
			uint8_t rgb[3];
			to_rgb(pair[(x & 1) * 2], pair[1], pair[3], rgb);
			raw.insert(raw.end(), rgb, rgb + 3);
		}
	}
	std::vector<uint8_t> header;
	put32(header, uint32_t(width));
	put32(header, uint32_t(height));
	header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB

	std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	chunk(file, "IHDR", header);
	chunk(file, "IDAT", zlib_stored(raw));
	chunk(file, "IEND", {});
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return false;
	const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
	return fclose(f) == 0 && ok;
}
