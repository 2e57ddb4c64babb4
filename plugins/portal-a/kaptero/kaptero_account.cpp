/*
 * Keeps the library's single account record, which holds the log-in state, the user and password,
 * and the handles of two sibling libraries. The state, the credentials and the libraries each have
 * their own mutex, and no function here holds two of these three at once.
 */
#include "plugins/portal-a/kaptero/kaptero_account.h"

#include <atomic>
#include <mutex>

#include "platform/sys/sys.h"
#include "plugins/portal-a/kaptero/gadget_backgrounds.h"

namespace kaptero {
namespace {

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
  // Runs after dataLock is released, so LogOut takes stateLock on its own. Only a changed user or
  // password ends a log-in: 1 becomes 0, while a pending request (2) stays.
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
  // A library that is already open is kept, and one that failed to open is tried again on the next
  // call.
  if (!a.theme) a.theme = sys::OpenLibrary(u"plugins\\quorlite.dll");
  if (!a.login) a.login = sys::OpenLibrary(pa::ProgramFolderText() + u"plugins\\login.dll");
  a.loginPost = a.login ? sys::LibrarySymbol(a.login, "DownloadToMemoryPOST") : nullptr;
  // Keys keep counting up after this, so a gadget registered earlier finds no entry.
  ClearGadgetBackgrounds();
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

}  // namespace kaptero
