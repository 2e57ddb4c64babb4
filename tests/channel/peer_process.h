// Starting the peer program of the cross-process tests as a real child process.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace peer {

struct Child {
  pid_t pid = -1;
  bool ended = false;
  int code = -1;  // exit code once ended (-1 for a signal)
};

inline std::string PeerPath() { return std::string(VIDRELLA_PEER_PATH); }

inline Child Start(const std::vector<std::string>& args, const std::string& program = PeerPath()) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) c.pid = -1;
  return c;
}

inline bool Poll(Child& c, bool block) {
  if (c.pid <= 0 || c.ended) return c.ended;
  int status = 0;
  pid_t r = waitpid(c.pid, &status, block ? 0 : WNOHANG);
  if (r == c.pid || r < 0) {
    c.ended = true;
    c.code = (r == c.pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  }
  return c.ended;
}

inline bool Running(Child& c) { return c.pid > 0 && !Poll(c, false); }

// Exit code, or -1 when it did not end within `ms` (it is then killed) or ended by a signal.
inline int Wait(Child& c, int ms) {
  if (c.pid <= 0) return -1;
  for (int waited = 0; waited <= ms; waited += 5) {
    if (Poll(c, false)) return c.code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(c.pid, SIGKILL);
  Poll(c, true);
  return -1;
}

}  // namespace peer
