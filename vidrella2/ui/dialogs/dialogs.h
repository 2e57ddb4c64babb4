// The skinned dialogs of the main process: a message box with a text field, a three-button
// input dialog and the log-in dialog of a portal. The window-theme library gives them the
// skin's frame and button pictures; without it they keep plain pictures and work the same.
// Each dialog runs its own event loop (10 ms waits) with the main window disabled.
#pragma once

#include <array>
#include <vector>

#include "platform/text/text.h"

namespace v2::ui {

// What a dialog shows; positions in the dialog window.
struct DialogField {
  int x = 0, y = 0, width = 0, height = 0;
  txt::Text text;
  bool password = false;
};
struct DialogLabel {
  int x = 0, y = 0, width = 0, height = 0;
  txt::Text text;
};
struct DialogButton {
  int x = 0, y = 0, width = 0, height = 0;
  txt::Text caption;
};
struct DialogLayout {
  txt::Text title;
  int width = 310, height = 111;
  std::vector<DialogLabel> labels;
  std::vector<DialogField> fields;
  std::vector<DialogButton> buttons;
  bool selectFirstField = false;
};
// How a dialog ended: 0 cancelled (Escape, close box, a button other than those that confirm),
// else the number of the button (Return counts as button 1); the fields' texts as typed (the
// results below drop the command channel's separators from them).
struct DialogOutcome {
  int button = 0;
  std::vector<txt::Text> fields;
};

DialogLayout MessageBoxLayout(txt::View title, txt::View text, txt::View defaultText);
DialogLayout InputDialogLayout(txt::View title, txt::View text, const std::array<txt::Text, 3>& buttons);
// The title gets " - " and the portal name up to its last "." (all of it without a dot).
DialogLayout LoginDialogLayout(txt::View title, txt::View portal, txt::View user, txt::View password);

// A message with one button: each line of `text` on a label of its own; the dialog grows
// with its widest line (a folder's path), up to the width of a small screen.
DialogLayout NoticeLayout(txt::View title, txt::View text);

// Runs a dialog on the display (a test may replace the runner).
DialogOutcome RunDialog(const DialogLayout& layout);

// The three dialogs. `out` (when given) receives the button: 1 or 2 for the input dialog,
// 1 for the message box, 0 when cancelled.
txt::Text SkinMessageBox(txt::View title, txt::View text, txt::View defaultText, int* out);
txt::Text SkinInputDialog(txt::View title, txt::View text, const std::array<txt::Text, 3>& buttons, int* out);
// "portal U+0003 user U+0003 password", or "" when cancelled.
txt::Text SkinLoginDialog(txt::View portal, txt::View user, txt::View password);
// A question with "Yes" and "No" in the user's language; true only for "Yes" (or Return).
DialogLayout ConfirmDialogLayout(txt::View title, txt::View question);
bool SkinConfirmDialog(txt::View title, txt::View question);
// Tells the user something in the skinned dialog frame; returns when it is closed.
void SkinNotice(txt::View title, txt::View text);

// The add-address button: the input dialog's answer as the records it sends. Button 1 plays
// the address ("playvideo" to the video manager); button 2 downloads it ("download" to the
// download manager, "adddownload" to the video manager). Both empty for a cancelled dialog or
// a blank address.
struct AddressRecords {
  txt::Text toVideoManager, toDownloadManager;
};
AddressRecords AddressAnswerRecords(txt::View typed, int button);
// Asks for a video address with the input dialog and sends what the answer asks for.
void AskVideoAddress();

// Results from an outcome (shared by the dialogs and their tests).
txt::Text MessageBoxResult(const DialogOutcome& o, int* out);
txt::Text InputDialogResult(const DialogOutcome& o, int* out);
txt::Text LoginDialogResult(const DialogOutcome& o, txt::View portal);

}  // namespace v2::ui
