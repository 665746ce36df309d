#include "framework/win_app.h"

#include <mutex>

namespace {

CWinApp* application = nullptr;

}  // namespace

CWinApp::CWinApp() {
  application = this;
}

CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

BOOL CWinApp::InitInstance() {
  return TRUE;
}

CWinApp* AfxGetApp() {
  return application;
}

BOOL AfxStartModule() {
  static std::once_flag once;
  static BOOL started = FALSE;
  std::call_once(once, [] {
    try {
      started = application != nullptr && application->InitInstance();
    } catch (...) {
      started = FALSE;
    }
  });
  return started;
}
