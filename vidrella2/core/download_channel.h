// The channel to the download-manager process: records in the text of a hidden control of the
// main process, in the same format as the command channel, and a reply control that the
// download manager fills when it has finished downloads to hand over.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/text/text.h"
#include "vidrella2/core/command_channel.h"

namespace v2 {

struct DownloadChannel {
  xwin::WindowId holderWindow = 0;  // the hidden window holding both controls
  xwin::WindowId commandEdit = 0;   // ClipManagerCommandEdit: main -> download manager
  xwin::WindowId replyEdit = 0;     // ClipManagerReplyEdit: download manager -> main
  int processId = -1;               // the started download manager, -1 when none
  xwin::WindowId managerWindow = 0; // its own window, once found
  bool windowShown = false;         // as the downloads button last left it
};
DownloadChannel& ClipManagerChannel();

// Title of the download manager's parent window ("Tessaro" followed by the registered sign).
extern const char16_t* const kDownloadManagerParentTitle;

// Arguments after the program path: "-downloadmanager", main window, skin, "v2", the two
// control handles (decimal).
std::vector<txt::Text> DownloadManagerArguments(xwin::WindowId mainWindow, txt::View skinName,
                                                xwin::WindowId commandEdit,
                                                xwin::WindowId replyEdit);

// Appends one record to ClipManagerCommandEdit. Nothing may be reading it (no download manager
// runs): the pending text is capped, and a record beyond the cap is dropped with a line on the
// error output rather than growing the text without end. A control that no longer exists
// drops the record too.
void SendClipManagerCommand(txt::View text);
// Cap of the pending text in UTF-8 bytes.
inline constexpr size_t kClipManagerPendingLimit = 4u << 20;

// Looks for the download manager's parent window by its exact title; when found, its user
// data is the download manager's own window. 0 when not (yet) there.
xwin::WindowId FindDownloadManagerWindow();

// The downloads button: shows the download manager's window (normal, in front) or hides it,
// and tells the download manager with "showwindow" / "hidewindow". A window not known yet
// is looked for first; without one only the word goes out. Answers the new shown state.
bool ToggleDownloadWindow();

// True when the download manager left a reply; the reply is taken (cleared) in the same step.
bool TakeClipManagerReply();

// --- records (every user text made channel-safe) ----------------------------------------
txt::Text ClipManagerDownloadRecord(txt::View url, txt::View title, txt::View preview);
// "changesettings", "showwindow", "hidewindow": the word and U+0001.
txt::Text ClipManagerWordRecord(txt::View word);
txt::Text ClipManagerSetSkinRecord(txt::View skinName);
txt::Text ClipManagerLoginRecord(txt::View displayName, txt::View user, txt::View password);
// The 17 texts in the order of the download manager's keys, then the language code; each
// followed by U+0003.
txt::Text ClipManagerLanguageRecord(const std::vector<txt::Text>& texts, txt::View languageCode);
// The bare word, without U+0001.
txt::Text ClipManagerRestartingRecord();

}  // namespace v2
