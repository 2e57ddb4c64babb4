/*
 * Asks the loaded grabber library for a page's stream through one fixed-size text buffer, then
 * splits the newline-separated answer into a record that tells a playable address from a locked
 * one.
 */
#include "vidrella1/core/grabber.h"

#include <memory>

namespace v1 {

namespace {
constexpr size_t kAnswerChars = SNITVANE_ANSWER_BYTES / 2;
}  // namespace

Text AskGrabber(View pageUrl, View secondText, View title, int flag) {
  Program& p = P();
  if (!p.getMovieFLVQuality) return {};
  // Zero-filled, and the last unit stays zero whatever the library writes before it.
  auto answer = std::make_unique<char16_t[]>(kAnswerChars);
  const Text page(pageUrl), second(secondText), name(title);
  p.getMovieFLVQuality(p.session, page.c_str(), second.c_str(), name.c_str(), flag, answer.get());
  answer[kAnswerChars - 1] = 0;
  return Text(answer.get());
}

GrabberAnswer ParseGrabberAnswer(View answer) {
  std::vector<Text> f = txt::Split(answer, u"\n");
  // Padding makes f[3] readable for short answers: "a\nb" becomes media "a", title "b" and locked
  // false.
  f.resize(std::max<size_t>(f.size(), 4));
  GrabberAnswer a;
  const Text media = f[3] == u"true" ? Text(u"locked") : f[0];
  a.title = f[1];
  a.lockedNotice = media == u"locked";
  if (!media.empty() && media != u"locked") {
    a.media = media;
    a.locked = f[2] == u"true";
  }
  return a;
}

}  // namespace v1
