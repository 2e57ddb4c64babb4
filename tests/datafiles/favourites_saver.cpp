// Saves favoriten.dat into the given folder over and over, alternating between two versions,
// until it is killed. Writes one "." to its output after each finished save.
#include <unistd.h>

#include <cstdio>

#include "tests/datafiles/favourites_sample.h"
#include "vidrella2/core/favourites_file.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  txt::Text folder = txt::FromUtf8(argv[1]);
  v2::Favourites versions[2] = {SampleFavourites(0), SampleFavourites(1)};
  for (unsigned long i = 1;; ++i) {
    if (!v2::favourites::SaveFavourites(folder, versions[i % 2])) {
      std::fprintf(stderr, "favourites_saver: save failed\n");
      return 1;
    }
    if (write(1, ".", 1) != 1) return 1;
  }
}
