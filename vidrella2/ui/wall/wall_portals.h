// The portals as the video manager shows them: their plug-ins, logos and caption pictures on the
// wall, the result count in each caption, and the accounts it reports to the main process.
#pragma once

#include "platform/text/text.h"
#include "vidrella2/core/search_manager.h"

namespace wall {

// Loads the portal list `listName` with a logo (images/<stem>.png, when there is one) and an
// empty caption picture per portal, then applies the user's plugins.dat from `dataFolder`.
// false: the list could not be read (the video manager then ends).
bool LoadWallPortals(txt::View listName, txt::View dataFolder, txt::View programFolder = u"");

// A portal logo is shown this many pixels high, its width scaled with it.
inline constexpr int kLogoHeight = 25;
struct LogoSize {
  int width = 0, height = 0;
};
LogoSize ShownLogoSize(int width, int height);

// What a row's caption says beside the logo: the count of results, then, while the search
// goes on or when it failed or found nothing, a word about it in the user's language.
// `offline`: every portal of the search found no connection, which is the network's fault
// rather than the portal's.
txt::Text CaptionText(int count, v2::PortalRowState state, bool offline);
// Redraws the caption of the portal with id `portalId` with `count` results and the state of
// its search; an empty caption for 0 and kNone.
void DrawPortalCaption(int portalId, int count, v2::PortalRowState state = v2::PortalRowState::kNone,
                       bool offline = false);
// The same for a portal's own record; without a state, the state it showed last.
void DrawRecordCaption(const v2::PortalHostRecord& r, int count);
void DrawRecordCaption(const v2::PortalHostRecord& r, int count, v2::PortalRowState state, bool offline);

// Gives the wall one row label per portal: its row and pictures (the camera step settles the
// labels on their rows).
void SyncPortalLabels();

// Sends "setlogin" with each loaded portal's name and account to the main process.
void SendPortalLogins();

// "login": stores the account of the first portal called `name` and logs it in. false: no
// loaded portal has that name.
bool TakePortalLogin(txt::View name, txt::View user, txt::View password);

}  // namespace wall

namespace v2 {

struct VmTab;
// Every portal searched found no connection: the network is down, not one portal.
bool SearchedOffline(const VmTab& tab);
// Every portal's caption with the counts and states of tab `tab` (none: empty captions).
void DrawTabCaptions(const VmTab* tab);
// Every portal's caption drawn again with the counts of the current tab (after a language or
// skin change).
void DrawCurrentPortalCaptions();

}  // namespace v2
