// The window the player draws into: a window of the library's own inside the host's player
// window, always mapped and kept at the host window's size.
//
// The player maps its drawing window once it is configured, unless it has seen its parent
// window being mapped in the meantime, which it takes for its own window being shown. The host
// shows its player window whenever it places it, and under load that can fall between the
// player opening its output and configuring it: the picture then stays black for the whole
// clip. A parent whose own mapping never changes while the player runs removes that race; the
// host's showing and hiding still shows and hides the picture through it.
#pragma once

#include <cstdint>

struct VideoSurface {
  void* display = nullptr;  // a connection of the library's own; the host's is not thread-safe
  uint64_t host = 0;        // the host's player window
  uint64_t window = 0;      // the player's parent: 0 when none could be made
};

// Makes the window inside `hostWindow`; false (and nothing made) when the display or the
// window cannot be had.
bool OpenVideoSurface(VideoSurface& surface, uint64_t hostWindow);

// Follows size changes of the host window; cheap when nothing changed, so it runs every pass.
void FollowHostWindow(VideoSurface& surface);

// The connection's descriptor, readable when the host window changed; -1 without a surface.
int SurfaceDescriptor(const VideoSurface& surface);

// After the player is gone: the window and the connection.
void CloseVideoSurface(VideoSurface& surface);
