// The player page address the host builds: "<program folder>Plugins/flenwick?file=<encoded
// stream address>&vol=<0..100>". Only http and https addresses and local files (absolute
// paths) are played; anything else gives an empty media address.
#pragma once

#include <string>

struct PlayerPage {
  std::string media;  // UTF-8, ready for the player
  int volume = -1;    // -1 when the page names none
};

PlayerPage ParsePlayerPage(const std::u16string& address);
