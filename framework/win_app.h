// CWinApp: the module's application object. A module defines exactly one, as a global
// object, and overrides InitInstance with what the module does when it starts. The framework
// starts the module once, before it hands out the first class object (AfxStartModule).
#pragma once

#include "platform/types.h"

class CWinApp {
 public:
  // Becomes the module's application object; there must be no other while it lives.
  CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp();

  // The module's start: TRUE to go on, FALSE to fail it. TRUE by default.
  virtual BOOL InitInstance();
};

// The module's application object; null while it has none.
CWinApp* AfxGetApp();

// Starts the module on the first call, from whichever thread makes it, by running the
// application object's InitInstance; every later call answers what the first one found.
// TRUE when the module has started; FALSE when it has no application object, or when
// InitInstance answered FALSE or raised.
BOOL AfxStartModule();
