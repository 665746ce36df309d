// The default shell view: the view object a folder hands to the shell, which enumerates the
// folder and keeps what a file manager would draw, without drawing it.
#pragma once

#include "platform/types.h"

// How a view lays out its items.
enum FOLDERVIEWMODE : int {
  FVM_AUTO = -1,
  FVM_FIRST = 1,
  FVM_ICON = 1,
  FVM_SMALLICON = 2,
  FVM_LIST = 3,
  FVM_DETAILS = 4,
  FVM_THUMBNAIL = 5,
  FVM_TILE = 6,
  FVM_THUMBSTRIP = 7,
  FVM_CONTENT = 8,
  FVM_LAST = 8,
};

// What the host asks of a new view: the mode it would like (the folder may answer another one
// through its view callback) and FOLDERFLAGS bits.
struct FOLDERSETTINGS {
  UINT ViewMode;
  UINT fFlags;
};
