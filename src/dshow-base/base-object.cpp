#include "base-object.h"

// Objects are created and destroyed on any client thread and on the streaming threads.
static LONG live_objects = 0;

CBaseObject::CBaseObject()
{
	InterlockedIncrement(&live_objects);
}

CBaseObject::~CBaseObject()
{
	InterlockedDecrement(&live_objects);
}

LONG CBaseObject::ObjectsActive()
{
	return InterlockedCompareExchange(&live_objects, 0, 0);
}
