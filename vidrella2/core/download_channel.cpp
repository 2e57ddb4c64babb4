/*
 * Builds the text records for the download-manager process and appends them to its command
 * control. All handles and the remembered shown state live in one shared channel object, so the
 * control handles must be filled in there before a command is sent or a reply taken. The record
 * builders only return text; nothing reaches the other process until SendClipManagerCommand
 * appends it.
 */
#include "vidrella2/core/download_channel.h"

#include <cstdio>
#include <optional>

namespace v2 {
namespace {
using txt::Text;
using txt::View;

// The server may refuse a write of an existing control for a moment; bounded retries.
constexpr int kMaxRetries = 1000;

// A separator follows the last field too, and an empty field still leaves its own, so positions
// hold: "a", "", "b" becomes a, separator, separator, b, separator.
Text FieldsEachClosed(std::initializer_list<View> fields) {
  Text out;
  for (View f : fields) {
    out += ChannelSafe(f);
    out.push_back(kFieldSeparator);
  }
  return out;
}
}  // namespace

const char16_t* const kDownloadManagerParentTitle = u"Tessaro\u00ae Vidrella Downloadmanager Parent";

DownloadChannel& ClipManagerChannel() {
  static DownloadChannel channel;
  return channel;
}

std::vector<Text> DownloadManagerArguments(xwin::WindowId mainWindow, View skinName,
                                           xwin::WindowId commandEdit, xwin::WindowId replyEdit) {
  return {u"-downloadmanager", txt::Str(int64_t(mainWindow)), Text(skinName), u"v2",
          txt::Str(int64_t(commandEdit)), txt::Str(int64_t(replyEdit))};
}

void SendClipManagerCommand(View text) {
  xwin::WindowId target = ClipManagerChannel().commandEdit;
  for (int tries = 0;; ++tries) {
    xwin::AppendResult r =
        xwin::AppendText(target, text, Text(1, kRecordSeparator), kClipManagerPendingLimit);
    if (r == xwin::AppendResult::Done) return;
    // A full control is given up at once; only results other than Done and Full are tried again.
    if (r == xwin::AppendResult::Full) {
      std::fprintf(stderr, "vidrella: download manager is not reading its commands; command dropped\n");
      return;
    }
    // Tested after the attempt, so tries runs from 0 to 1000 and a living window gets at most 1001
    // attempts, while a vanished one ends the loop at its first failure.
    if (!xwin::IsWindow(target) || tries >= kMaxRetries) {
      std::fprintf(stderr, "vidrella: download-manager command could not be written; dropped\n");
      return;
    }
  }
}

xwin::WindowId FindDownloadManagerWindow() {
  xwin::WindowId parent = xwin::FindTopLevel(kDownloadManagerParentTitle);
  if (!parent) return 0;
  int64_t id = xwin::GetUserData(parent);
  // Zero or a negative value counts as not found, so ToggleDownloadWindow keeps no handle and
  // searches again on its next call.
  if (id <= 0) return 0;
  return xwin::WindowId(id);
}

bool ToggleDownloadWindow() {
  DownloadChannel& dc = ClipManagerChannel();
  if (!dc.managerWindow) dc.managerWindow = FindDownloadManagerWindow();
  // The window's own state counts: the download manager may have hidden or shown itself.
  if (std::optional<xwin::Geometry> g = dc.managerWindow ? xwin::GetGeometry(dc.managerWindow) : std::nullopt)
    dc.windowShown = g->mapped;
  // Flipped only after the refresh above: if the manager hid itself while windowShown was still
  // true, the refresh makes it false and this click shows the window. Without a readable geometry
  // the remembered state is flipped.
  dc.windowShown = !dc.windowShown;
  if (dc.managerWindow && dc.windowShown) {
    xwin::Show(dc.managerWindow);
    xwin::Raise(dc.managerWindow);
  } else if (dc.managerWindow) {
    xwin::Hide(dc.managerWindow);
  }
  SendClipManagerCommand(ClipManagerWordRecord(dc.windowShown ? u"showwindow" : u"hidewindow"));
  return dc.windowShown;
}

bool TakeClipManagerReply() {
  return !xwin::TakeText(ClipManagerChannel().replyEdit).empty();
}

Text ClipManagerDownloadRecord(View url, View title, View preview) {
  return CommandRecordText(u"download", {url, title, preview});
}

Text ClipManagerWordRecord(View word) { return CommandRecordText(word); }

Text ClipManagerSetSkinRecord(View skinName) {
  return CommandRecordText(u"setskin", {u"v2", skinName});
}

Text ClipManagerLoginRecord(View displayName, View user, View password) {
  Text out = u"login";
  out.push_back(kWordSeparator);
  out += FieldsEachClosed({displayName, user, password});
  return out;
}

Text ClipManagerLanguageRecord(const std::vector<Text>& texts, View languageCode) {
  Text out = u"setlanguage";
  out.push_back(kWordSeparator);
  for (const Text& t : texts) {
    out += ChannelSafe(t);
    out.push_back(kFieldSeparator);
  }
  out += ChannelSafe(languageCode);
  out.push_back(kFieldSeparator);
  return out;
}

Text ClipManagerRestartingRecord() { return u"restarting"; }

}  // namespace v2
