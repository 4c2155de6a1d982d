// The plugin's one way into the host's log: every line carries the plugin's name so that
// users can find it among the host's own lines.
#pragma once

#ifdef __GNUC__
#define PLUGIN_LOG_FORMAT __attribute__((format(printf, 2, 3)))
#else
#define PLUGIN_LOG_FORMAT
#endif

// Writes "[tevra-plugin] " and the expanded format at `level` (LOG_WARNING for failures,
// LOG_INFO for starts and stops).
void plugin_log(int level, const char *format, ...) PLUGIN_LOG_FORMAT;
