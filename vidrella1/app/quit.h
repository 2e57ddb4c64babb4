// The way out: stores what must survive, stops the workers in order (every wait bounded),
// optionally starts a new instance, removes the Cache folder and ends the process.
#pragma once

namespace v1 {

// 0 quit, 1 restart, 2 restart with hand-over. Never returns.
[[noreturn]] void QuitProgram(int mode);
// What is saved when the display goes away under the program (no display calls).
void SaveAtDisplayLoss();
// Stops the searches, loaders, resolvers and the Flash host (each wait bounded). True when
// everything ended in time.
bool StopWorkers();
// Restart helpers: waits (bounded) until the download manager took every command while its
// window exists, and until a new instance's message window is there. True when it happened.
bool WaitForChannelTaken(int timeoutMs);
bool WaitForNewInstance(int timeoutMs);
// Releases what the widget layer holds and ends the process with exit code 0.
[[noreturn]] void EndProgram();

}  // namespace v1
