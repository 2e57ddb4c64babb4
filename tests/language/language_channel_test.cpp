// The language records between two processes: this test plays the main process, sending
// "setlanguages" and "setlanguage" over the channel, and a peer process plays the video
// manager, taking them through its command dispatcher and reporting what it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/gui/xwin.h"
#include "platform/sys/sys.h"
#include "vidrella2/core/command_channel.h"
#include "vidrella2/core/language_texts.h"
#include "tests/support/test_time.h"

namespace {

using txt::Text;
using Clock = std::chrono::steady_clock;

struct PeerView {
  std::vector<v2::lang::LanguageEntry> languages;
  std::vector<Text> texts;  // the 51 texts, unescaped
  Text code;
};

PeerView ReadReport(const Text& report) {
  PeerView v;
  size_t split = report.find(v2::kClipSeparator);
  EXPECT_NE(split, Text::npos);
  for (const Text& rec : txt::Split(report.substr(0, split), Text(1, v2::kFieldSeparator))) {
    if (rec.empty()) continue;
    v2::lang::LanguageEntry e;
    e.englishName = txt::StringField(rec, 1, u"\n");
    e.nativeName = txt::StringField(rec, 2, u"\n");
    e.comment = txt::StringField(rec, 3, u"\n");
    e.id = txt::StringField(rec, 4, u"\n");
    v.languages.push_back(e);
  }
  std::vector<Text> fields = txt::Split(report.substr(split + 1), u"|");
  v.code = fields.back();
  fields.pop_back();
  for (const Text& f : fields) v.texts.push_back(v2::lang::UnescapeRecordText(f));
  return v;
}

// What the video manager must hold after the record: every text as sent, the two menu texts
// with their "&&" turned back into "&".
std::vector<Text> ExpectedTexts() {
  std::vector<Text> out;
  for (auto key : v2::lang::VideoManagerKeys()) {
    Text t = v2::lang::Get(key);
    if (key == "VDL_Help_and_Documentation" || key == "VDL_Graphic_and_Design") t = txt::ReplaceString(t, u"&&", u"&");
    out.push_back(t);
  }
  return out;
}

struct Peer {
  xwin::WindowId output = xwin::CreatePlainWindow();
  xwin::WindowId report = xwin::CreatePlainWindow();
  sys::Process process;
  Peer() {
    v2::Channel() = v2::CommandChannel{};
    v2::Channel().mainOutputEdit = output;
    process = sys::Spawn(txt::U(LANGUAGE_PEER_PATH),
                         {txt::Str(int64_t(output)), txt::Str(int64_t(report))});
  }
  ~Peer() {
    if (sys::IsRunning(process)) sys::KillProcess(process);
    sys::WaitForExit(process, testtime::Ms(10000));
    sys::CloseProcess(process);
    xwin::DestroyWindow(output);
    xwin::DestroyWindow(report);
  }
  std::optional<PeerView> Wait() {
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      Text r = xwin::TakeText(report);
      if (!r.empty()) return ReadReport(r);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }
};

}  // namespace

TEST(LanguageRecordsBetweenProcesses, ListAndTextsArriveAsSentAndFollowASwitch) {
  ASSERT_NE(xwin::Connection(), nullptr) << "no test display";
  ASSERT_TRUE(v2::lang::LoadLanguageLibrary(txt::U(VIDRELLA_STAGE_DIR "/qor_lang.dll"),
                                            txt::U(VIDRELLA_SOURCE_DIR "/tests/language/lang/")));
  ASSERT_EQ(v2::lang::SelectLanguage(u"de-de"), 0);
  // Translations may hold anything; the record must still split into its 45 fields.
  v2::lang::Set("VDL_Clips", u"Clips | mit\x01Trennern\x02 &#124; und \x03\x04");
  v2::lang::Set("VDL_Unnamed", u"");

  Peer peer;
  ASSERT_GT(peer.process.pid, 0);
  v2::lang::SendLanguageList();
  v2::SendCommand(v2::lang::LanguageRecord(), 0);
  auto german = peer.Wait();
  ASSERT_TRUE(german.has_value());
  ASSERT_EQ(german->languages.size(), v2::lang::State().languages.size());
  for (size_t i = 0; i < german->languages.size(); ++i) {
    const auto& sent = v2::lang::State().languages[i];
    EXPECT_EQ(german->languages[i].englishName, sent.englishName);
    EXPECT_EQ(german->languages[i].nativeName, sent.nativeName);
    EXPECT_EQ(german->languages[i].comment, sent.comment);
    EXPECT_EQ(german->languages[i].id, sent.id);
  }
  EXPECT_EQ(german->texts, ExpectedTexts());
  EXPECT_EQ(german->code, u"de-de");
  ASSERT_EQ(german->texts.size(), 51u);
  EXPECT_EQ(german->texts[14], u"Suchen");  // VDL_Search
  EXPECT_EQ(german->texts[12], u"Hilfe & Dokumentation");

  // The user switches to English: the next record replaces every text and the code.
  int english = v2::lang::SelectLanguage(u"en-us");
  ASSERT_GE(english, 0);
  v2::SendCommand(v2::lang::LanguageRecord(), 0);
  auto again = peer.Wait();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->texts, ExpectedTexts());
  EXPECT_EQ(again->texts[14], u"Search");
  EXPECT_EQ(again->texts[0], u"Clips");
  EXPECT_EQ(again->code, u"en-us");

  v2::SendCommand(v2::CommandRecordText(u"end"), 0);
  EXPECT_EQ(sys::WaitForExit(peer.process, 60000), 0);
  v2::lang::UnloadLanguageLibrary();
}
