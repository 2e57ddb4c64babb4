#include "plugins/portal-a/belvix/belvix_session.h"

#include <mutex>

#include "platform/inet/inet.h"
#include "platform/sys/sys.h"
#include "plugins/portal-a/common/plugin_lifecycle.h"

namespace belvix {
namespace {

constexpr int kApplicationDataFolder = 26;

// Sessions this library opened itself. A download may still use one when initSide comes
// again, so they are closed only when the library is unloaded.
struct OwnSession {
  std::mutex lock;
  std::vector<InetHandle*> handles;
  ~OwnSession() {
    for (InetHandle* h : handles) InetCloseHandle(h);
  }
};
OwnSession& Own() {
  static OwnSession own;
  return own;
}

pa::Text FirstLine(const std::string& bytes) {
  std::vector<pa::Text> lines = txt::SplitLines(bytes);
  if (lines.empty()) return {};
  // A lone CR ends the line as well.
  pa::Text line = lines.front();
  long cr = txt::FindString(line, u"\r");
  return cr > 0 ? txt::Left(line, cr - 1) : line;
}

InetHandle* OpenSession(const pa::Text& agent) {
  if (InetHandle* h = InetOpen(agent.c_str(), INET_ACCESS_PRECONFIG, nullptr)) return h;
  if (InetHandle* h = InetOpen(agent.c_str(), INET_ACCESS_DIRECT, nullptr)) return h;
  return InetOpen(agent.c_str(), INET_ACCESS_PROXY, u"....");
}

}  // namespace

pa::Text SpecialFolder(int folderId) {
  if (folderId != kApplicationDataFolder) return {};
  pa::Text folder = sys::ApplicationDataFolder();
  if (!txt::EndsWith(folder, u"/")) folder += u"/";
  return folder;
}

pa::Text ProgramFile() { return txt::Trim(txt::Left(sys::ProgramPath(), 260)); }

bool RunsInSiblingProgram(pa::View programPath) {
  pa::Text lower = txt::LCase(programPath);
  pa::Text name = lower.substr(lower.find_last_of(u"/\\") == pa::Text::npos ? 0 : lower.find_last_of(u"/\\") + 1);
  return txt::FindString(lower, u"dravix.exe") > 0 || name == u"dravix";
}

void InitSide(InetHandle* hostSession) {
  // Unhandled errors keep the platform's default handling: a library never takes over the
  // host's crash handling.
  pa::InitSide(hostSession);
  pa::Text settings = txt::Trim(SpecialFolder(kApplicationDataFolder));
  if (!txt::EndsWith(settings, u"/")) settings += u"/";
  settings += u"Tessaro/Tessaro Vidrella HD 2/";
  if (RunsInSiblingProgram(ProgramFile())) return;

  pa::Text agent;
  if (auto bytes = sys::ReadFileBytes(settings + u"network.dat", 1 << 20)) agent = FirstLine(*bytes);
  if (agent.empty()) return;  // the host's session stays

  OwnSession& own = Own();
  std::lock_guard<std::mutex> lock(own.lock);
  InetHandle* session = OpenSession(agent);
  if (session) own.handles.push_back(session);
  pa::State().session.store(session);
}

}  // namespace belvix
