/*
 * Checks that a plugin_log call yields exactly one captured line with the right level, the prefix
 * and its placeholders expanded. The capture is installed once for the suite and cleared before
 * each case, so the line count belongs to that case alone.
 */
#include "plugin-log.h"

#include "log-capture.h"

#include <util/base.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// `log` makes the call under test; `level` and `line` are what the capture must hold afterwards.
struct LogCase {
	const char *name;
	std::function<void()> log;
	int level;
	const char *line;
};

class PluginLog : public testing::TestWithParam<LogCase>
{
protected:
	static void SetUpTestSuite() { log_capture_install(); }
	void SetUp() override { log_capture_clear(); }
};

TEST_P(PluginLog, WritesOnePrefixedExpandedLine)
{
	GetParam().log();
	const std::vector<LogLine> lines = log_capture_lines();
	// ASSERT rather than EXPECT, because reading lines[0] needs the line to exist.
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, GetParam().level);
	EXPECT_EQ(lines[0].text, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
	Lines, PluginLog,
	testing::Values(LogCase{"Plain", [] { plugin_log(LOG_INFO, "virtual-output stop"); },
				LOG_INFO, "[tevra-plugin] virtual-output stop"},
			LogCase{"Placeholders",
				[] {
					plugin_log(LOG_WARNING,
						   "starting %s failed on VirtualCam'%d'",
						   "virtual-output", 2);
				},
				LOG_WARNING,
				"[tevra-plugin] starting virtual-output failed on VirtualCam'2'"},
			// Arguments are expanded once: a percent sign in them stays as it is.
			LogCase{"PercentInArgument",
				[] { plugin_log(LOG_INFO, "source %s", "100%d %s"); }, LOG_INFO,
				"[tevra-plugin] source 100%d %s"},
			LogCase{"Empty", [] { plugin_log(LOG_INFO, "%s", ""); }, LOG_INFO,
				"[tevra-plugin] "}),
	[](const testing::TestParamInfo<LogCase> &info) { return info.param.name; });

} // namespace
