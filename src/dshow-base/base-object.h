// Every object of the base-class layer counts itself while it lives, so that the module
// can tell COM whether it may be unloaded (DllCanUnloadNow answers S_FALSE while any of
// them is alive).
#pragma once

#include <windows.h>

class CBaseObject
{
public:
	CBaseObject();
	CBaseObject(const CBaseObject &) = delete;
	CBaseObject &operator=(const CBaseObject &) = delete;
	virtual ~CBaseObject();

	// Number of base-class objects alive in this process.
	static LONG ObjectsActive();
};
