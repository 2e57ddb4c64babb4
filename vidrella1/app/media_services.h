// Where the media paths join the program's run: what start-up prepares before and after the
// main window exists, and what the main loop does for them on every pass.
#pragma once

namespace v1 {

// Before the main window: the advert list and its feed, the media player and converter
// look-ups, and the Internet tab's library functions.
void StartMediaServices();
// After the main window: the popup menus and the Internet tab's pictures.
void BuildMediaMenus();
// One pass of the main loop: the banner step, the downloads the download manager handed
// over (every 15th pass), and a running converter offer.
void MediaPass();

}  // namespace v1
