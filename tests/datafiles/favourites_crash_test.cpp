#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tests/datafiles/favourites_sample.h"
#include "tests/datafiles/temp_folder.h"
#include "vidrella2/core/favourites_file.h"
#include "vidrella2/core/settings_files.h"

using namespace v2;

// A saver in a loop is killed at random points; the file found afterwards is always one of
// the two versions it alternates between, whole.
TEST(FavouritesCrash, KilledWhileSavingLeavesTheOldOrTheNewFile) {
  TempFolder tmp;
  Text folder = settings::DataFolder();
  std::string path = txt::N(folder) + "favoriten.dat";
  std::string versionA = favourites::EncodeFavourites(SampleFavourites(0));
  std::string versionB = favourites::EncodeFavourites(SampleFavourites(1));
  ASSERT_NE(versionA, versionB);
  ASSERT_TRUE(favourites::SaveFavourites(folder, SampleFavourites(0)));

  std::string saver = std::string(VIDRELLA_TEST_BIN_DIR) + "/favourites_saver";
  std::mt19937 rng(1234);
  int sawA = 0, sawB = 0;
  const int rounds = 60;
  for (int round = 0; round < rounds; ++round) {
    int out[2];
    ASSERT_EQ(0, pipe(out));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(saver.c_str(), saver.c_str(), txt::N(folder).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Let one to three saves finish, then kill at a random point of the ones that follow.
    int wanted = 1 + static_cast<int>(rng() % 3);
    int finished = 0;
    while (finished < wanted) {
      struct pollfd p = {out[0], POLLIN, 0};
      ASSERT_EQ(1, poll(&p, 1, 30000)) << "saver gave no sign of life";
      char buf[16];
      ssize_t n = read(out[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "saver ended early";
      finished += static_cast<int>(n);
    }
    usleep(rng() % 30000);
    kill(pid, SIGKILL);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "saver ended by itself: " << status;
    std::string now = ReadAll(path);
    ASSERT_TRUE(now == versionA || now == versionB) << "round " << round << ": " << now.size() << " bytes";
    (now == versionA ? sawA : sawB)++;
  }
  // Both versions were seen, so the kills really fell while saves were going on.
  EXPECT_GT(sawA, 0);
  EXPECT_GT(sawB, 0);
}
