/*
 * Runs a modal log-in window for the portal that owns an address and applies the account entered
 * there. SkinLoginDialog disables the program's windows, loops over window events until there is
 * an answer, and on confirmation hands both field texts to ConfirmLogin. That stores them in the
 * portal record, passes them to the plug-in and updates the account shown in the portal list. The
 * theme library draws the window skin and is told of the events, but the answer comes from the
 * dialog's own gadgets and shortcuts.
 */
#include "vidrella1/ui/dialogs/login_dialog.h"

#include "platform/gui/gui.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/portal_host.h"
#include "vidrella1/ui/results/ui_common.h"
#include "vidrella1/ui/window/main_window.h"

namespace v1 {

namespace {

constexpr char16_t kDialogTitle[] = u"Tessaro\u00AE  Vidrella HD 2 - ";
// Used both as shortcut ids and as answers; 0 has to stay free, because the loop reads it as no
// answer yet.
constexpr int kConfirm = 1, kLeave = 2;

// Calls come in pairs: each way out of SkinLoginDialog after the disabling call must enable again,
// or the program stays locked.
void DisableProgramWindows(bool disable) {
  Program& p = P();
  for (auto& w : p.players)
    if (gui::IsWindow(w->window)) gui::DisableWindow(w->window, disable);
  if (p.mainWindow && gui::IsWindow(p.mainWindow)) gui::DisableWindow(p.mainWindow, disable);
}

}  // namespace

// Cuts at the last dot only: "video.portal.com" gives "video.portal", and a name without a dot
// stays whole.
Text PortalTitle(View displayName) {
  const size_t dot = displayName.rfind(u'.');
  return Text(dot == View::npos ? displayName : displayName.substr(0, dot));
}

void ConfirmLogin(Portal& record, View user, View password) {
  record.host.userName = Text(user);
  record.host.password = Text(password);
  // Reads the record, so the two fields above must be set first, and LogIn follows once the data
  // has been passed. The result of LogIn is not looked at; the record becomes current either way.
  PassLoginData(record);
  sys::CallByName<int32_t>(record.host.library, "LogIn");
  P().currentPortal = &record;
  // The settings page shows the account: the user, and one mark per password character.
  const int list = Main().portalList;
  if (!list || !gui::IsGadget(list)) return;
  // Rows carry their portal's address as item data, which finds the row whatever the list's order.
  for (int row = 0; row < gui::CountGadgetItems(list); ++row)
    if (gui::GetGadgetItemData(list, row) == reinterpret_cast<intptr_t>(&record)) {
      gui::SetGadgetItemText(list, row, record.host.userName, 1);
      gui::SetGadgetItemText(list, row, Text(record.host.password.size(), u'\u25CF'), 2);
    }
}

int SkinLoginDialog(View url, int) {
  Program& p = P();
  // Taken before the dialog opens, since afterwards the dialog itself could be the active window.
  const int owner = gui::GetActiveWindow();
  Portal* record = FindPluginForUrl(url);
  // Leaves before anything is disabled, so there is nothing to undo.
  if (!record) return 0;
  const Text title = kDialogTitle + PortalTitle(record->host.displayName);
  DisableProgramWindows(true);
  const int window = gui::OpenWindow(gui::kAny, 0, 0, 310, 135, title, gui::kWindowScreenCentred | gui::kWindowNoTaskbar);
  if (!window) {
    DisableProgramWindows(false);
    return 0;
  }
  const auto handle = static_cast<intptr_t>(gui::WindowID(window));
  const auto ownerHandle = static_cast<intptr_t>(owner ? gui::WindowID(owner) : 0);
  sys::CallByName<int32_t>(p.themeLibrary, "OpenSkinWindow", handle, 310, 135,
                           static_cast<const char16_t*>(title.c_str()), ownerHandle);
  gui::AddKeyboardShortcut(window, 0xff0d, 0, kConfirm);
  gui::AddKeyboardShortcut(window, 0xff1b, 0, kLeave);
  gui::UseGadgetList(window);
  gui::TextGadget(gui::kAny, 20, 45, 100, 18, T("VDL_User") + u":");
  // Both fields start with the stored account, so confirming without typing logs in with it again.
  const int userField = gui::StringGadget(gui::kAny, 120, 43, 160, 20, record->host.userName);
  gui::TextGadget(gui::kAny, 20, 67, 100, 20, T("VDL_Password") + u":");
  const int passwordField = gui::StringGadget(gui::kAny, 120, 65, 160, 20, record->host.password, gui::kStringPassword);
  sys::CallByName<const char16_t*>(p.themeLibrary, "GetWindowImage", handle);
  // Picture buttons of our own: without the theme library the dialog still has its buttons.
  const int okButton = gui::ImageGadget(gui::kAny, 20, 95, 129, 20, ButtonImage(T("VDL_Login"), 129, 20));
  const int cancelButton = gui::ImageGadget(gui::kAny, 151, 95, 129, 20, ButtonImage(T("VDL_Cancel"), 129, 20));
  gui::HideWindow(window, false);
  gui::SetActiveWindow(window);
  gui::SetActiveGadget(userField);

  int answer = 0;
  for (;;) {
    const int event = gui::WaitWindowEvent(10);
    if (event && gui::EventWindow() == window) {
      if (event == gui::kEventMenu && gui::EventMenu() == kConfirm) answer = kConfirm;
      if ((event == gui::kEventMenu && gui::EventMenu() == kLeave) || event == gui::kEventClose) answer = kLeave;
      if (event == gui::kEventGadget && gui::EventType() == gui::kTypeLeftClick) {
        if (gui::EventGadget() == okButton) answer = kConfirm;
        if (gui::EventGadget() == cancelButton) answer = kLeave;
      }
    }
    // Runs before the answer is checked, so the theme library also receives the event that ends
    // the dialog.
    if (event) sys::CallByName<int32_t>(p.themeLibrary, "GetWindowEvent", handle, static_cast<void*>(nullptr));
    if (answer) break;
  }

  int result = 0;
  if (answer == kConfirm) {
    gui::HideWindow(window, true);
    // The field texts must be read while the window still exists. It is only hidden at this point,
    // and closed after the log-in call has returned.
    ConfirmLogin(*record, gui::GetGadgetText(userField), gui::GetGadgetText(passwordField));
    result = 1;
  }
  // The skin goes first, while the window its handle names is still open.
  sys::CallByName<int32_t>(p.themeLibrary, "CloseSkinWindow", handle);
  gui::CloseWindow(window);
  DisableProgramWindows(false);
  return result;
}

}  // namespace v1
