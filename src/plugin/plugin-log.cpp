#include "plugin-log.h"

#include <util/base.h>
#include <util/bmem.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

static const char kPluginName[] = "tevra-plugin";

void plugin_log(int level, const char *format, ...)
{
	// The prefix goes into the format rather than into the expanded text, so the host's
	// blogva does the one expansion of the caller's arguments.
	size_t bound = strlen(kPluginName) + strlen(format) + 4;
	char *prefixed = static_cast<char *>(bmalloc(bound + 1));
	snprintf(prefixed, bound, "[%s] %s", kPluginName, format);

	va_list args;
	va_start(args, format);
	blogva(level, prefixed, args);
	va_end(args);

	bfree(prefixed);
}
