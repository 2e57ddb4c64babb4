#include "plugins/portal-a/kaptero/kaptero_account.h"

#include <atomic>
#include <list>
#include <mutex>

#include "platform/sys/sys.h"

namespace kaptero {
namespace {

struct GadgetBackground {
  intptr_t gadget = 0;
  intptr_t window = 0;
  intptr_t windowImage = 0;
  intptr_t brush = 0;     // made when the gadget is first painted
  intptr_t cutImage = 0;  // the area of the window image under the gadget
};

struct Account {
  std::atomic<int32_t> state{kLoggedOut};
  std::mutex stateLock;  // LogIn never writes while LogOut changes the state
  std::mutex dataLock;
  pa::Text user, password;

  std::mutex librariesLock;
  sys::Library theme, login;
  void* loginPost = nullptr;  // looked up for the log-in library's users, never called here

  // The log-in window is never opened by this library; its numbers stay 0.
  std::atomic<intptr_t> loginWindow{0}, loginSkinWindow{0};

  std::mutex gadgetsLock;
  std::list<GadgetBackground> gadgets;  // a list: elements keep their address
};

Account& Get() {
  static Account account;
  return account;
}

}  // namespace

int32_t LoginState() { return Get().state.load(); }

void SetLoginData(pa::View user, pa::View password) {
  Account& a = Get();
  bool changed;
  {
    std::lock_guard<std::mutex> lock(a.dataLock);
    changed = a.user != user || a.password != password;
    if (changed) {
      a.user = pa::Text(user);
      a.password = pa::Text(password);
    }
  }
  if (changed && a.state.load() == kLoggedIn) LogOut();
}

void LogIn() {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.stateLock);
  a.state.store(kLoginRequested);
}

void LogOut() {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.stateLock);
  if (a.state.load() != kLoggedOut) a.state.store(kLoggedOut);
}

void MarkLoggedOut() { Get().state.store(kLoggedOut); }

void OpenSiblings() {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.librariesLock);
  if (!a.theme) a.theme = sys::OpenLibrary(u"plugins\\quorlite.dll");
  if (!a.login) a.login = sys::OpenLibrary(pa::ProgramFolderText() + u"plugins\\login.dll");
  a.loginPost = a.login ? sys::LibrarySymbol(a.login, "DownloadToMemoryPOST") : nullptr;
  std::lock_guard<std::mutex> gadgets(a.gadgetsLock);
  a.gadgets.clear();
}

void CloseLoginWindow() {
  Account& a = Get();
  intptr_t skinWindow = a.loginSkinWindow.load();
  if (a.loginWindow.load() == 0) return;
  {
    std::lock_guard<std::mutex> lock(a.librariesLock);
    sys::CallByName<int>(a.theme, "CloseSkinWindow", skinWindow);
  }
  a.loginWindow.store(0);
  a.loginSkinWindow.store(0);
  FreeGadgetBackgrounds();
}

void CreateGadgetBackground(intptr_t gadget, intptr_t window, intptr_t image) {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.gadgetsLock);
  a.gadgets.push_back(GadgetBackground{gadget, window, image, 0, 0});
}

void FreeGadgetBackgrounds() {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.gadgetsLock);
  // Only painted elements own a brush and a cut image; the others stay registered.
  a.gadgets.remove_if([](const GadgetBackground& g) { return g.cutImage != 0; });
}

size_t GadgetBackgroundCount() {
  Account& a = Get();
  std::lock_guard<std::mutex> lock(a.gadgetsLock);
  return a.gadgets.size();
}

}  // namespace kaptero
