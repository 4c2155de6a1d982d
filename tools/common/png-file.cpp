#include "png-file.h"

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace
{

void put32(std::vector<uint8_t> &out, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
	put32(out, uint32_t(data.size()));
	const size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), data.begin(), data.end());
	put32(out, uint32_t(crc32(0, &out[start], uInt(out.size() - start))));
}

// Writes an RGB picture whose row y `fill_row` puts into the `width` * 3 bytes it is given.
bool write_rgb_png(const std::string &path, int32_t width, int32_t height,
		   const std::function<void(int32_t y, uint8_t *rgb)> &fill_row)
{
	// Each row starts with its filter type, 0: none.
	const size_t row_bytes = size_t(width) * 3 + 1;
	std::vector<uint8_t> raw(row_bytes * height, 0);
	for (int32_t y = 0; y < height; y++)
		fill_row(y, &raw[row_bytes * y + 1]);
	uLongf packed_size = compressBound(uLong(raw.size()));
	std::vector<uint8_t> packed(packed_size);
	if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()),
		      Z_DEFAULT_COMPRESSION) != Z_OK)
		return false;
	packed.resize(packed_size);

	std::vector<uint8_t> header;
	put32(header, uint32_t(width));
	put32(header, uint32_t(height));
	header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no interlacing
	std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	chunk(file, "IHDR", header);
	chunk(file, "IDAT", packed);
	chunk(file, "IEND", {});
	FILE *f = fopen(path.c_str(), "wb");
	if (!f)
		return false;
	const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
	return fclose(f) == 0 && ok;
}

uint8_t clamp(int v)
{
	return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// BT.601 limited range, the scaler's default for YUV.
void to_rgb(int y, int u, int v, uint8_t *rgb)
{
	const int c = (y - 16) * 298, d = u - 128, e = v - 128;
	rgb[0] = clamp((c + 409 * e + 128) >> 8);
	rgb[1] = clamp((c - 100 * d - 208 * e + 128) >> 8);
	rgb[2] = clamp((c + 516 * d + 128) >> 8);
}

} // namespace

bool write_yuy2_png(const std::string &path, const uint8_t *yuy2, int32_t width, int32_t height,
		    int32_t stride)
{
	return write_rgb_png(path, width, height, [&](int32_t y, uint8_t *rgb) {
		const uint8_t *line = yuy2 + size_t(y) * stride;
		for (int32_t x = 0; x < width; x++) {
			const uint8_t *pair = line + (x / 2) * 4;
			to_rgb(pair[(x & 1) * 2], pair[1], pair[3], rgb + x * 3);
		}
	});
}

bool write_yuv420_png(const std::string &path, const uint8_t *picture, int32_t width,
		      int32_t height, bool nv12)
{
	const uint8_t *chroma = picture + size_t(width) * height;
	const size_t v_plane = size_t(width / 2) * (height / 2);
	return write_rgb_png(path, width, height, [&](int32_t y, uint8_t *rgb) {
		const uint8_t *luma = picture + size_t(y) * width;
		for (int32_t x = 0; x < width; x++) {
			const size_t pair = size_t(y / 2) * (width / 2) + size_t(x / 2);
			const int u = nv12 ? chroma[pair * 2] : chroma[pair];
			const int v = nv12 ? chroma[pair * 2 + 1] : chroma[v_plane + pair];
			to_rgb(luma[x], u, v, rgb + x * 3);
		}
	});
}

bool write_bgra_png(const std::string &path, const uint8_t *bgra, int32_t width, int32_t height,
		    int32_t stride)
{
	return write_rgb_png(path, width, height, [&](int32_t y, uint8_t *rgb) {
		const uint8_t *line = bgra + size_t(y) * stride;
		for (int32_t x = 0; x < width; x++) {
			rgb[x * 3] = line[x * 4 + 2];
			rgb[x * 3 + 1] = line[x * 4 + 1];
			rgb[x * 3 + 2] = line[x * 4];
		}
	});
}
