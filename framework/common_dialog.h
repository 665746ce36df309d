// The common file dialogs that host a folder's views: what kind of dialog a view's host is,
// told by the dialog window's title and the dialog word registries (dialog_word_lists.h), and
// the watch over such a dialog's OK button.
#pragma once

#include <string_view>

#include "platform/window.h"

class CNSEFolder;

// What hosts a view.
enum DialogKind : int {
  kOpenDialog = 0,           // a common file dialog whose title has an open word
  kSaveDialog = 1,           // one whose title has no open word but a save word
  kDialogNotYetKnown = 2,    // a view not yet classified
  kNotACommonDialog = 3,     // an Explorer window or any other browser; also for no view
  kUnclassifiedDialog = 4,   // a common file dialog whose title has no word of either list
};

// The kind of a common file dialog titled `title`: the title lower-cased, each entry of the
// open list, then of the save list, looked for in it as it stands; the first list with a hit
// decides. Text after a list's last ";" is no entry, and neither is an empty one (it would be
// in every title).
DialogKind ClassifyDialogTitle(std::u16string_view title);

// The kind of the host whose window `owner` was given for a new view: kNotACommonDialog unless
// its browser (CWM_GETISHELLBROWSER) offers ICommDlgBrowser, else by the first 299 characters
// of its title.
DialogKind ClassifyViewHost(HWND owner);

// Watches the window messages of the dialog `dialog`: each press of its OK button calls
// `folder`'s OnCommonDialogOKButtonClicked (on the dialog's thread) with the file-name box's
// text, before the dialog handles it. A later watch of the same dialog hands it to another
// folder. The folder is referenced while watched; the watch ends with the dialog's window.
void WatchCommonDialogOK(HWND dialog, CNSEFolder* folder);
