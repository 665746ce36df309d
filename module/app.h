// COrvikTarnEZMFCApp: the module's application object.
#pragma once

#include "framework/win_app.h"

namespace RuvuvOdorazazavOD {

class COrvikTarnEZMFCApp : public CWinApp {
 public:
  // Initialises OLE on the thread that starts the module (a thread already in another
  // apartment mode is accepted as it is), then lets the module's class factories answer.
  // FALSE, failing the start, when OLE cannot be initialised.
  BOOL InitInstance() override;
};

// The one application object, built at static initialisation.
extern COrvikTarnEZMFCApp theApp;

}  // namespace RuvuvOdorazazavOD
