#include "dll-entry.h"

#include "class-factory.h"

HINSTANCE g_hInst = nullptr;

static void run_init_routines(BOOL loading)
{
	for (int i = 0; i < g_cTemplates; i++) {
		if (g_Templates[i].m_lpfnInit)
			g_Templates[i].m_lpfnInit(loading, g_Templates[i].m_ClsID);
	}
}

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID)
{
	switch (reason) {
	case DLL_PROCESS_ATTACH:
		// Nothing here cares about threads, and the streaming threads come and go.
		DisableThreadLibraryCalls(instance);
		g_hInst = instance;
		run_init_routines(TRUE);
		break;
	case DLL_PROCESS_DETACH:
		run_init_routines(FALSE);
		break;
	}
	return TRUE;
}
