// Standalone test server for process tests: serves a folder on 127.0.0.1 until SIGTERM/SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_server.h"

int main(int argc, char** argv) {
  testsrv::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--root" && i + 1 < argc) options.root = argv[++i];
    else if (a == "--port" && i + 1 < argc) options.port = std::atoi(argv[++i]);
    else if (a == "--tls") options.tls = true;
    else {
      std::fprintf(stderr, "usage: %s --root DIR [--port N] [--tls]\n", argv[0]);
      return 2;
    }
  }
  // Block the stop signals before any server thread starts, then wait for one of them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  testsrv::Server server(options);
  if (!server.Running()) {
    std::fprintf(stderr, "vidrella_testserver: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  std::printf("port %d\n", server.Port());
  if (options.tls) std::printf("ca %s\n", server.CaFile().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
}
