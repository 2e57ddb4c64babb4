/*
 * Carries commands between processes as separator-joined records in the texts of windows. A sender
 * builds a record and passes it to SendCommand, which appends it to the target's text; the
 * receiver empties that text with ReceiveCommand and cuts it up with SplitCommands. A start runs
 * in order: PrepareChannelForStart writes the markers, the child takes them in FindChannelControls
 * and answers through WritePanelReply, and the main process polls for that answer and calls
 * ClearPanelReply. The handles and the flags that hold back either direction during a start live
 * in the one object returned by Channel.
 */
#include "vidrella2/core/command_channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace v2 {
namespace {

using txt::Text;
using txt::View;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const Text kRecordSep(1, kRecordSeparator);

// A text this large means the receiver is not taking: a send waits this long for it to catch
// up before giving the record up.
constexpr int kFullWaitMs = 5000;
// Failures of an existing target (the server refused the write) are retried this many times.
constexpr int kMaxRetries = 1000;

}  // namespace

CommandChannel& Channel() {
  static CommandChannel channel;
  return channel;
}

Text ChannelSafe(View text) {
  Text out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= u'\x01' && c <= u'\x04') continue;
    out.push_back(c);
  }
  return out;
}

// The word is copied unfiltered, so it must not contain a separator itself. Fields "3" and "x"
// give word U+0001 "3" U+0003 "x".
Text CommandRecordText(View word, std::initializer_list<View> fields) {
  Text out(word);
  out.push_back(kWordSeparator);
  bool first = true;
  for (View f : fields) {
    if (!first) out.push_back(kFieldSeparator);
    first = false;
    out += ChannelSafe(f);
  }
  return out;
}

std::vector<ParsedCommand> SplitCommands(View text) {
  std::vector<ParsedCommand> out;
  size_t pos = 0;
  // A position equal to the size is let in once; it yields an empty record, which ends the loop.
  // Empty input and a trailing U+0002 therefore both finish without an extra command.
  while (pos <= text.size()) {
    size_t end = text.find(kRecordSeparator, pos);
    if (end == View::npos) end = text.size();
    View record = text.substr(pos, end - pos);
    if (record.empty()) break;
    size_t w = record.find(kWordSeparator);
    ParsedCommand c;
    if (w == View::npos) {
      c.word = Text(record);
    } else {
      c.word = Text(record.substr(0, w));
      // A second U+0001 ends the argument and the rest of the record is dropped: word U+0001 "a"
      // U+0001 "b" gives the argument "a".
      size_t next = record.find(kWordSeparator, w + 1);
      c.argument = Text(record.substr(w + 1, next == View::npos ? View::npos : next - w - 1));
    }
    out.push_back(std::move(c));
    pos = end + 1;
  }
  return out;
}

void SendCommand(View text, int mode) {
  CommandChannel& ch = Channel();
  if (mode == 0 && ch.holdMainOutput) {
    ch.heldRecords.emplace_back(text);
    SleepMs(1);
    return;
  }
  xwin::WindowId target = mode == 0 ? ch.mainOutputEdit : mode == 1 ? ch.parentInputEdit : 0;
  if (mode == 0 || mode == 1) {
    int retries = 0;
    // The zero time point means the target has not been full yet. It is set at the first Full
    // result and not reset, so the limit covers the whole send.
    auto fullSince = std::chrono::steady_clock::time_point{};
    for (;;) {
      xwin::AppendResult r = xwin::AppendText(target, text, kRecordSep);
      if (r == xwin::AppendResult::Done) break;
      // NoWindow alone is not believed: while IsWindow still finds the target, the result counts
      // as a failed write and is retried.
      if (r == xwin::AppendResult::NoWindow && !xwin::IsWindow(target)) {
        std::fprintf(stderr, "vidrella: command for a window that no longer exists dropped\n");
        break;
      }
      // A full target is limited by time and other failures by count, so waiting for a slow
      // receiver does not use up the retries.
      if (r == xwin::AppendResult::Full) {
        auto now = std::chrono::steady_clock::now();
        if (fullSince == std::chrono::steady_clock::time_point{}) fullSince = now;
        if (now - fullSince > std::chrono::milliseconds(kFullWaitMs)) {
          std::fprintf(stderr, "vidrella: receiver is not taking commands; command dropped\n");
          break;
        }
      } else if (++retries > kMaxRetries) {
        std::fprintf(stderr, "vidrella: command could not be written; dropped\n");
        break;
      }
      SleepMs(1);
      if (ch.pumpEvents) ch.pumpEvents();
    }
  }
  SleepMs(1);
}

void ReleaseHeldCommands() {
  CommandChannel& ch = Channel();
  // Cleared before sending, otherwise SendCommand would put each record straight back into the
  // held list.
  ch.holdMainOutput = false;
  // The records move to a local list because SendCommand can pump events, and nothing that runs
  // then may alter the list being walked.
  std::vector<Text> held = std::move(ch.heldRecords);
  ch.heldRecords.clear();
  for (const Text& record : held) SendCommand(record, 0);
}

Text ReceiveCommand(int mode) {
  CommandChannel& ch = Channel();
  // Taking the text now would remove the "input" marker before the child has found its control by
  // it.
  if (mode == 0 && ch.markersOut) return {};
  xwin::WindowId source = mode == 0 ? ch.mainInputEdit : mode == 1 ? ch.parentOutputEdit : 0;
  if (!source) return {};
  // One server step: a record appended at the same moment is either in this text or stays
  // pending for the next call.
  return xwin::TakeText(source);
}

// --- start handshake ---------------------------------------------------------------------
void PrepareChannelForStart(View skinName) {
  CommandChannel& ch = Channel();
  xwin::SetText(ch.mainInputEdit, u"input");
  ch.markersOut = true;
  Text output = u"output";
  output.push_back(kWordSeparator);
  output += ChannelSafe(skinName);
  xwin::SetText(ch.mainOutputEdit, output);
  xwin::SetText(ch.mainViewStateEdit, u"");
  // PollPanelReply accepts any text in this slot as the answer, so one left from an earlier start
  // must go first.
  xwin::SetText(ch.childHostPanel, u"");
}

void StartPanelReplyWatch(PanelReplyWatch& w, int timeoutMs, const std::function<int64_t()>& childWork,
                          int capMs) {
  const auto start = std::chrono::steady_clock::now();
  w.timeoutMs = timeoutMs;
  // The cap is never shorter than the timeout, so a capMs of 0 leaves the plain timeout as the
  // bound.
  w.cap = start + std::chrono::milliseconds(std::max(timeoutMs, capMs));
  w.deadline = start + std::chrono::milliseconds(timeoutMs);
  w.work = childWork ? childWork() : 0;
}

PanelReply PollPanelReply(PanelReplyWatch& w, const std::function<bool()>& childAlive,
                          const std::function<int64_t()>& childWork, Text& reply) {
  CommandChannel& ch = Channel();
  std::optional<Text> t = xwin::GetText(ch.childHostPanel, 10000);
  if (!t) return PanelReply::kNoAnswer;
  if (!t->empty()) {
    reply = std::move(*t);
    return PanelReply::kAnswered;
  }
  if (childAlive && !childAlive()) {
    // The child may have answered just before it ended.
    t = xwin::GetText(ch.childHostPanel, 10000);
    if (!t || t->empty()) return PanelReply::kNoAnswer;
    reply = std::move(*t);
    return PanelReply::kAnswered;
  }
  const auto now = std::chrono::steady_clock::now();
  // The work figure is compared only once the deadline is reached. With a timeout of 2000 and a
  // cap of 5000, work seen at 2000 moves the deadline to 4000, and work seen then moves it to
  // 5000, where the wait ends whatever the child has done.
  if (now >= w.deadline && childWork) {
    const int64_t worked = childWork();
    // Any change is a sign of life: the figure may also drop, when a thread that had waited
    // for a processor ends.
    if (worked != w.work) {
      w.work = worked;
      w.deadline = std::min(w.cap, now + std::chrono::milliseconds(w.timeoutMs));
    }
  }
  // Tested again because the step above may have moved the deadline; without childWork it stays
  // fixed.
  return now >= w.deadline ? PanelReply::kNoAnswer : PanelReply::kWaiting;
}

// Repeats PollPanelReply until it decides. The reply slot is left filled, so ClearPanelReply has
// to follow before another reply can be awaited.
std::optional<Text> WaitForPanelReply(int timeoutMs, const std::function<bool()>& childAlive,
                                      const std::function<int64_t()>& childWork, int capMs) {
  CommandChannel& ch = Channel();
  PanelReplyWatch w;
  StartPanelReplyWatch(w, timeoutMs, childWork, capMs);
  for (;;) {
    Text reply;
    switch (PollPanelReply(w, childAlive, childWork, reply)) {
      case PanelReply::kAnswered:
        return reply;
      case PanelReply::kNoAnswer:
        return std::nullopt;
      case PanelReply::kWaiting:
        break;
    }
    SleepMs(1);
    if (ch.pumpEvents) ch.pumpEvents();
  }
}

void ClearPanelReply() {
  xwin::SetText(Channel().childHostPanel, u"");
  // A child that answered has found its controls and taken the markers.
  Channel().markersOut = false;
}

FoundControls FindChannelControls(xwin::WindowId panel,
                                  const std::function<void(xwin::WindowId)>& other) {
  FoundControls found;
  CommandChannel& ch = Channel();
  for (xwin::WindowId child : xwin::ChildWindows(panel, true)) {
    // A child whose text cannot be read counts as empty and so goes to `other`.
    Text text = txt::Trim(xwin::GetText(child, 10000).value_or(Text()));
    Text word = txt::StringField(text, 1, Text(1, kWordSeparator));
    if (word == u"input") {
      ch.parentInputEdit = child;
      found.input = true;
      // Emptying it removes the marker, so the main process does not later receive "input" as a
      // command.
      xwin::SetText(child, u"");
    } else if (word == u"output") {
      ch.parentOutputEdit = child;
      // The main process's records wake the video manager's loop at rest.
      xwin::WatchProperties(child);
      found.output = true;
      Text skin = txt::StringField(text, 2, Text(1, kWordSeparator));
      // Records appended behind the marker are cut off here: "output" U+0001 "Blue" U+0002
      // "search" U+0001 "x" still gives "Blue". The clearing below discards them, which is why the
      // main process holds its output during a start.
      found.skinName = txt::StringField(skin, 1, kRecordSep);
      xwin::SetText(child, u"");
    } else if (other) {
      other(child);
    }
  }
  return found;
}

bool WritePanelReply(xwin::WindowId panel, View text) { return xwin::SetText(panel, text); }

// --- sender routines ---------------------------------------------------------------------
void SendSearch(View query) { SendCommand(CommandRecordText(u"search", {query}), 0); }

void SendCreateTab(int64_t tab) {
  SendCommand(CommandRecordText(u"createtab", {txt::Str(tab)}), 0);
}

void SendSetSettings(int64_t resultLimit, int64_t optionA, double optionB, int64_t hdFilter,
                     int64_t optionD) {
  // The five numbers travel as one field joined by "|", so the receiver gets a single argument
  // without U+0003.
  Text arg = txt::Str(resultLimit) + u"|" + txt::Str(optionA) + u"|" + txt::StrF(optionB) + u"|" +
             txt::Str(hdFilter) + u"|" + txt::Str(optionD);
  SendCommand(CommandRecordText(u"setsettings", {arg}), 0);
}

void SendSelectLanguage(int64_t index) {
  SendCommand(CommandRecordText(u"selectlanguage", {txt::Str(index)}), 1);
}

void SendSelectSkin(bool live, View skinName) {
  Text arg = Text(live ? u"1" : u"0") + u":" + ChannelSafe(skinName);
  SendCommand(CommandRecordText(u"selectskin", {arg}), 1);
}

// Built by hand because CommandRecordText takes a fixed list of fields. Names "A" and "B" give "2"
// U+0003 "A" U+0003 "B" U+0003; the count comes first and each name is closed by a separator, the
// last too.
void SendCategoryList(const std::vector<Text>& names) {
  Text record = u"setcats";
  record.push_back(kWordSeparator);
  record += txt::Str(int64_t(names.size()));
  record.push_back(kFieldSeparator);
  for (const Text& n : names) {
    record += ChannelSafe(n);
    record.push_back(kFieldSeparator);
  }
  SendCommand(record, 1);
}

void SendSetting(int64_t index, double value) {
  SendCommand(CommandRecordText(u"setsetting", {txt::Str(index), txt::StrF(value)}), 1);
}

void SendClipManagerSettings() { SendCommand(CommandRecordText(u"ChangeClipManagerSettings"), 1); }

void SendShowLogin(View displayName, View user, View password) {
  SendCommand(CommandRecordText(u"showlogin", {displayName, user, password}), 1);
}

void SendRenameCategory(View name) {
  SendCommand(CommandRecordText(u"renamecategory", {name}), 1);
}

// The texts are filtered one by one before the separators go in, so a title containing U+0004
// cannot end its clip early. An empty list gives "".
Text ClipListText(const std::vector<ClipTexts>& clips) {
  Text out;
  for (const ClipTexts& c : clips) {
    out += ChannelSafe(c.url);
    out.push_back(kFieldSeparator);
    out += ChannelSafe(c.title);
    out.push_back(kFieldSeparator);
    out += ChannelSafe(c.preview);
    out.push_back(kClipSeparator);
  }
  return out;
}

void SendManageClips(const std::vector<ClipTexts>& clips) {
  // Joined directly because CommandRecordText would filter the finished list and strip the U+0003
  // and U+0004 that separate its clips.
  Text record = u"manageclips";
  record.push_back(kWordSeparator);
  record += ClipListText(clips);
  SendCommand(record, 1);
}

}  // namespace v2
