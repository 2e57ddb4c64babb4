// The command channel between the processes of the program: records written into the
// texts of small hidden controls (X windows), taken and cleared by the receiver.
//
// A record is the word, U+0001, then the argument (U+0001 is there even for an empty
// argument). Pending records are joined by U+0002. Inside an argument fields are separated by
// U+0003, and each clip of a clip list is closed by U+0004. Appending and taking are atomic
// on the X server, so no record is ever lost or delivered twice while the receiver takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/gui/xwin.h"
#include "platform/text/text.h"

namespace v2 {

inline constexpr char16_t kWordSeparator = u'\x01';
inline constexpr char16_t kRecordSeparator = u'\x02';
inline constexpr char16_t kFieldSeparator = u'\x03';
inline constexpr char16_t kClipSeparator = u'\x04';

// The channel controls of this process (handles are X window ids; 0 = not known).
struct CommandChannel {
  // Main process: controls of the main window.
  xwin::WindowId childHostPanel = 0;     // container of the video manager; its text is the reply slot
  xwin::WindowId mainOutputEdit = 0;     // main -> video manager
  xwin::WindowId mainInputEdit = 0;      // video manager -> main
  xwin::WindowId mainViewStateEdit = 0;  // view state published by the video manager
  xwin::WindowId videoManagerWindow = 0; // once the handshake told it
  int64_t lastStartTick = 0;             // tick of the last start of the video manager
  // While a video manager starts, what the main process sends it waits here: written into
  // MainOutputEdit then, it would be lost with the start's marker or skipped by the child
  // before its language.
  bool holdMainOutput = false;
  std::vector<txt::Text> heldRecords;
  // From the start's markers until the child's first reply: the child has not yet taken the
  // "input" marker out of MainInputEdit, which is no command for the main process.
  bool markersOut = false;
  // Video manager and search manager: the controls of the parent process.
  xwin::WindowId parentInputEdit = 0;    // this process writes into it
  xwin::WindowId parentOutputEdit = 0;   // this process reads from it
  // Processes this process's pending window events once; called while a send waits.
  std::function<void()> pumpEvents;
};
CommandChannel& Channel();

// mode 0: into MainOutputEdit (main process); mode 1: into ParentInputEdit. Any other mode
// writes nothing. Always waits 1 ms before returning. A target that no longer exists drops
// the record (with a line on the error output) instead of blocking the sender. A mode 0
// record sent while the channel holds its output is kept until ReleaseHeldCommands.
void SendCommand(txt::View text, int mode);
// Main process: stops holding the output and sends the held records in their order.
void ReleaseHeldCommands();
// mode 0: takes MainInputEdit; mode 1: takes ParentOutputEdit; "" when nothing is pending,
// for any other mode, and for mode 0 while the start's markers wait for the child.
txt::Text ReceiveCommand(int mode);

// The text with U+0001..U+0004 removed, so that user text cannot break a record apart.
txt::Text ChannelSafe(txt::View text);
// word U+0001 fields joined by U+0003; each field is made channel-safe.
txt::Text CommandRecordText(txt::View word, std::initializer_list<txt::View> fields = {});

struct ParsedCommand {
  txt::Text word;
  txt::Text argument;
};
// Splits a received text: records at U+0002, stopping at the first empty record; word and
// argument at U+0001.
std::vector<ParsedCommand> SplitCommands(txt::View text);

// --- start handshake ---------------------------------------------------------------------
// Main process, before each start of the video manager: "input", "output" U+0001 skin, and
// empty view-state and reply slots.
void PrepareChannelForStart(txt::View skinName);
// Main process: waits (1 ms steps, pumping events) until the reply slot is not empty and
// returns its text; nullopt when `childAlive` says the child has gone, the panel is gone, or
// `timeoutMs` passed. With `childWork` (the processor time the child has used, growing while
// it runs) only time in which the child did no work at all counts, so a child that a busy
// machine runs only now and then is waited for; `capMs` then bounds the whole wait.
std::optional<txt::Text> WaitForPanelReply(int timeoutMs, const std::function<bool()>& childAlive,
                                           const std::function<int64_t()>& childWork = {}, int capMs = 0);
// The same wait taken one look at a time, so that the main loop runs on meanwhile.
struct PanelReplyWatch {
  int timeoutMs = 0;
  std::chrono::steady_clock::time_point deadline, cap;
  int64_t work = 0;
};
void StartPanelReplyWatch(PanelReplyWatch& w, int timeoutMs, const std::function<int64_t()>& childWork = {},
                          int capMs = 0);
enum class PanelReply { kWaiting, kAnswered, kNoAnswer };
// One look at the reply slot: kAnswered puts the text into `reply`; kNoAnswer as
// WaitForPanelReply's nullopt.
PanelReply PollPanelReply(PanelReplyWatch& w, const std::function<bool()>& childAlive,
                          const std::function<int64_t()>& childWork, txt::Text& reply);
// Clears the reply slot (main process, after reading a reply); the markers are taken by then.
void ClearPanelReply();

// Video manager: finds "input" and "output" among the children of the panel, stores them as
// ParentInputEdit / ParentOutputEdit and clears them. `other` is called for every other child.
struct FoundControls {
  bool input = false;
  bool output = false;
  txt::Text skinName;  // "" when no "output" control carried one
};
FoundControls FindChannelControls(xwin::WindowId panel,
                                  const std::function<void(xwin::WindowId)>& other = {});
// Video manager: writes the reply ("failed", its window handle, "ready") into the panel text.
bool WritePanelReply(xwin::WindowId panel, txt::View text);

// --- sender routines ---------------------------------------------------------------------
void SendSearch(txt::View query);
void SendCreateTab(int64_t tab);
void SendSetSettings(int64_t resultLimit, int64_t optionA, double optionB, int64_t hdFilter,
                     int64_t optionD);
void SendSelectLanguage(int64_t index);
// Sends the record only; making the skin current is the caller's part.
void SendSelectSkin(bool live, txt::View skinName);
void SendCategoryList(const std::vector<txt::Text>& names);
void SendSetting(int64_t index, double value);
// Asks the main process to open the download manager's own settings.
void SendClipManagerSettings();
void SendShowLogin(txt::View displayName, txt::View user, txt::View password);
void SendRenameCategory(txt::View name);
struct ClipTexts {
  txt::Text url, title, preview;
};
// Each clip: url U+0003 title U+0003 preview U+0004 (the last too).
txt::Text ClipListText(const std::vector<ClipTexts>& clips);
void SendManageClips(const std::vector<ClipTexts>& clips);

}  // namespace v2
