// A system program swapped, for as long as this object lives, for one that only fails:
// a machine where "net session" is refused, as for a user who is not an administrator,
// or where regsvr32 cannot register anything. Under Wine this works for the 32-bit
// programs (SysWOW64): for one in the 64-bit System32, Wine starts its own build whatever
// the file is.
#pragma once

#include <string>

class ReplacedProgram
{
public:
	// Replaces `path` with a copy of `failing` (a Windows path), a program of the same
	// bitness that ends with a failure code whatever its command line.
	ReplacedProgram(const std::wstring &path, const std::wstring &failing);
	~ReplacedProgram();
	ReplacedProgram(const ReplacedProgram &) = delete;
	ReplacedProgram &operator=(const ReplacedProgram &) = delete;

	bool Replaced() const { return replaced; }

private:
	std::wstring path, original;
	bool replaced = false;
};
