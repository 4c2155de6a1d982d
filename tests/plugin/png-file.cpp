/*
 * Writes BGRA rows as an 8-bit RGB PNG through libpng, which swaps the colour order and drops each
 * pixel's fourth byte.
 */
#include "png-file.h"

#include <png.h>

#include <cstdio>

bool write_png_bgra(const char *path, uint32_t width, uint32_t height, const uint8_t *bgra,
		    uint32_t line_size)
{
	FILE *file = fopen(path, "wb");
	if (!file)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	// libpng reports an error by jumping back here, so a failure in the calls below also cleans up
	// and returns false.
	if (!info || setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		fclose(file);
		return false;
	}
	png_init_io(png, file);
	// The host's BGRX leaves alpha undefined; the picture is opaque.
	png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
		     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_set_bgr(png);
	png_set_filler(png, 0, PNG_FILLER_AFTER);
	for (uint32_t y = 0; y < height; y++)
		png_write_row(png, bgra + size_t(y) * line_size);
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	// Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
	return fclose(file) == 0;
}
