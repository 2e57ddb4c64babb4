// The video grabber library: the stream addresses of a video page. Start-up opens it and hands
// it the plug-in list and the internet session; the play and preview threads ask it here.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

// The grabber's answer for a page (several threads may ask at once, no lock held): field 1 the
// stream address, 2 a title, 3 "true" locked, 4 "true" unusable. "" when no grabber is loaded,
// which the callers take as "no stream".
Text AskGrabber(View pageUrl, View secondText, View title, int flag);

// The grabber's answer split: `media` is "" when no playable address came back (field 1 empty,
// or field 4 "true", which turns it into "locked").
struct GrabberAnswer {
  Text media;
  Text title;
  bool locked = false;        // field 3 "true" with a usable address
  bool lockedNotice = false;  // field 1 (after field 4) reads "locked"
};
GrabberAnswer ParseGrabberAnswer(View answer);

}  // namespace v1
