// The class objects of an in-process server. The server defines g_Templates, one row per
// class it serves, and COM reaches every row through DllGetClassObject, whatever the
// registry says was registered.
#pragma once

#include <unknwn.h>

#include "ref-counted.h"
#include "setup-register.h"
#include "unknown.h"

// Builds one object for `outer` (null unless aggregated). A failure is stored in `*phr`;
// an object that comes back with a failure is deleted by the caller.
typedef CUnknown *(WINAPI *LPFNNewCOMObject)(IUnknown *outer, HRESULT *phr);
// Called for every row when the module is loaded (`loading` TRUE) and unloaded.
typedef void(WINAPI *LPFNInitRoutine)(BOOL loading, const CLSID *clsid);

struct CFactoryTemplate {
	const wchar_t *m_Name;
	const CLSID *m_ClsID;
	LPFNNewCOMObject m_lpfnNew;
	LPFNInitRoutine m_lpfnInit;
	const AMOVIESETUP_FILTER *m_pAMovieSetup_Filter;
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

class CClassFactory : public CRefCounted<IClassFactory>
{
public:
	explicit CClassFactory(const CFactoryTemplate *row);

	STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
	STDMETHODIMP LockServer(BOOL lock) override;

	// Whether a client holds the server through LockServer.
	static bool IsLocked();

private:
	const CFactoryTemplate *const m_pTemplate;
};
