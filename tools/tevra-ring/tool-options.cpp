#include "tool-options.h"

#include "ring-layout.h"

#include <cstdlib>

namespace
{

const struct {
	const char *name;
	int32_t format;
} format_names[] = {
	{"nv12", kPixFmtNV12},    {"i420", kPixFmtYUV420P}, {"i444", kPixFmtYUV444P},
	{"yuy2", kPixFmtYUYV422}, {"uyvy", kPixFmtUYVY422}, {"bgra", kPixFmtBGRA},
	{"rgba", kPixFmtRGBA},    {"gray", kPixFmtGray8},
};

bool parse_number(const std::string &text, double low, double high, double *value)
{
	char *end = nullptr;
	const double v = strtod(text.c_str(), &end);
	if (text.empty() || *end != '\0' || v < low || v > high)
		return false;
	*value = v;
	return true;
}

bool parse_int(const std::string &text, int low, int high, int *value)
{
	double v;
	if (!parse_number(text, low, high, &v) || v != int(v))
		return false;
	*value = int(v);
	return true;
}

bool parse_size(const std::string &text, int32_t *width, int32_t *height)
{
	const size_t x = text.find('x');
	int w, h;
	if (x == std::string::npos || !parse_int(text.substr(0, x), 1, 16384, &w) ||
	    !parse_int(text.substr(x + 1), 1, 16384, &h))
		return false;
	*width = w;
	*height = h;
	return true;
}

} // namespace

int32_t pixel_format_from_name(const std::string &name)
{
	for (const auto &f : format_names)
		if (name == f.name)
			return f.format;
	return kPixFmtNone;
}

const char *pixel_format_name(int32_t format)
{
	for (const auto &f : format_names)
		if (format == f.format)
			return f.name;
	return "none";
}

bool parse_options(int argc, char **argv, ToolOptions *o, std::string *error)
{
	if (argc < 2) {
		*error = "no command given";
		return false;
	}
	o->command = argv[1];
	for (int i = 2; i < argc; i++) {
		const std::string flag = argv[i];
		if (flag == "--keep-ratio") {
			o->keep_ratio = true;
			continue;
		}
		if (flag == "--audio") {
			o->audio = true;
			continue;
		}
		if (flag == "--marks") {
			o->marks = true;
			continue;
		}
		if (i + 1 == argc) {
			*error = flag + " needs a value";
			return false;
		}
		const std::string value = argv[++i];
		bool ok = true;
		if (flag == "--camera")
			ok = parse_int(value, 1, 4, &o->camera);
		else if (flag == "--size")
			ok = parse_size(value, &o->width, &o->height);
		else if (flag == "--fps")
			ok = parse_number(value, 1, 240, &o->fps);
		else if (flag == "--format")
			ok = (o->format = pixel_format_from_name(value)) != kPixFmtNone;
		else if (flag == "--delay")
			ok = parse_int(value, 0, 30, &o->delay);
		else if (flag == "--seconds")
			ok = parse_number(value, 0, 86400, &o->seconds);
		else if (flag == "--frames")
			ok = parse_int(value, 1, 100000, &o->frames);
		else if (flag == "--out")
			o->out = value;
		else {
			*error = "unknown option " + flag;
			return false;
		}
		if (!ok) {
			*error = "bad value for " + flag + ": " + value;
			return false;
		}
	}
	return true;
}
