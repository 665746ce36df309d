#include "module/app.h"

#include "framework/ole_object_factory.h"
#include "platform/com.h"

namespace RuvuvOdorazazavOD {

COrvikTarnEZMFCApp theApp;

BOOL COrvikTarnEZMFCApp::InitInstance() {
  // OLE stays initialised for the host's thread: the module does not own that thread.
  const HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return FALSE;
  COleObjectFactory::RegisterAll();
  return CWinApp::InitInstance();
}

}  // namespace RuvuvOdorazazavOD
