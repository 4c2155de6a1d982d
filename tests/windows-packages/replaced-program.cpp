/*
 * Renames the program to a .original file beside it, copies the failing one into its place, and
 * moves the original back on destruction.
 */
#include "replaced-program.h"

#include <windows.h>

ReplacedProgram::ReplacedProgram(const std::wstring &path, const std::wstring &failing)
    : path(path), original(path + L".original")
{
	if (!MoveFileExW(path.c_str(), original.c_str(), MOVEFILE_REPLACE_EXISTING))
		return;
	replaced = CopyFileW(failing.c_str(), path.c_str(), FALSE) != 0;
	if (!replaced)
		MoveFileExW(original.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

ReplacedProgram::~ReplacedProgram()
{
	// Also false when the constructor has put the original back itself.
	if (replaced)
		MoveFileExW(original.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}
