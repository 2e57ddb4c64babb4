// Play requests: the play job made from a result, the stream resolution through the video
// grabber on a worker thread, and the player page address handed to the player window.
#pragma once

#include "vidrella1/core/program_state.h"

namespace v1 {

// A new pending job from a result item (favourite, download and third button flags).
PlayJob* RequestPlayback(ResultItem* item, int favourite, int download, int third, int playlist);
// A new pending job for a local video file.
PlayJob* RequestLocalFile(View path);
// Thread body: asks the grabber for the job's stream.
void ResolveVideoThread(PlayJob* job);

// The grabber's answer: field 1 the stream address ("locked" when field 4 is "true"), field 2
// a title, field 3 "true" for a locked video.
struct GrabberAnswer {
  Text media;      // "" when no playable address came back
  Text title;
  bool locked = false;
};
GrabberAnswer ParseGrabberAnswer(View answer);

// Main loop: opens pending jobs in player windows, starts their resolution and hands resolved
// streams to the player.
void ProcessPlayJobs();
// Waits (bounded) until no resolver runs.
bool WaitForResolvers(int timeoutMs);

}  // namespace v1
