// Programs that hand their work to other processes and end at once: the NSIS uninstaller
// copies itself into the temp folder, starts the copy and ends. A test waits for all of
// them, as a user waits for the uninstaller's window to close.
#pragma once

#include <string>

// Runs `command_line` and waits up to `seconds` until it and every process it started
// have ended. The program's own exit code, or -1 when it did not start or its processes
// did not end in time (they are then killed).
int run_process_tree(const std::wstring &command_line, double seconds);
