// The video grabber library answers for the plug-in that claims an address: the real ravelo
// plug-in, its stream-information service on a local HTTPS server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "outside/snitvane/snitvane_interface.h"
#include "platform/text/text.h"
#include "tests/support/test_server.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so line ends arrive as they are stored. A file that cannot be opened gives an
// empty string, not an error.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VIDRELLA_FIXTURES_DIR) + "/portal-a/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The search goes on behind the inserted text, so a replacement that itself contains `what` is not
// replaced again. `what` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size())) s.replace(p, what.size(), with);
  return s;
}

// The name picks the signature for the cast: "GetMovieFLV" is called with 0 as its fifth argument,
// any other name as the quality variant with 1. The answer is read up to its first zero.
txt::Text Answer(void* lib, const char* name, InetHandle* session, const char16_t* url, const char16_t* title) {
  std::vector<char16_t> memory(SNITVANE_ANSWER_BYTES / 2, 0);
  if (std::string(name) == "GetMovieFLV")
    reinterpret_cast<SnitvaneGetMovieFLVFn>(::dlsym(lib, name))(session, url, u"", title, 0, memory.data());
  else
    reinterpret_cast<SnitvaneGetMovieFLVQualityFn>(::dlsym(lib, name))(session, url, u"", title, 1, memory.data());
  return txt::Text(memory.data());
}

}  // namespace

TEST(VideoGrabber, AnswersThroughThePluginThatClaimsTheAddress) {
  testsrv::Server web;
  testsrv::Server service{{.tls = true}};
  testsrv::TrustCertificate(service);
  const std::string cdn = web.BaseUrl();
  testsrv::Reply etag = testsrv::Reply::Text("var x=1;", "application/javascript");
  etag.headers.push_back({"ETag", "\"utid-42\""});
  web.RouteReply("/eg.js", etag);
  web.RouteReply("/s/1080.mp4", testsrv::Reply::Text("video", "video/mp4"));
  service.RouteReply("/ups/get.json",
                     testsrv::Reply::Text(ReplaceAll(Fixture("streams-widest.json"), "{{CDN}}", cdn), "application/json"));

  char pattern[] = "/tmp/snitvane-XXXXXX";
  fs::path root = ::mkdtemp(pattern);
  fs::create_directories(root / "plugins");
  fs::copy_file(VIDRELLA_STAGE_DIR "/plugins/ravelo.so", root / "plugins/ravelo.so");
  // The second entry names a library that is not put into the folder, so the answers below also
  // show that such an entry does not keep the first plug-in from working.
  std::ofstream(root / "plugins/plugins.dat") << "Ravelo;ravelo.so;1\r\nMissing;missing.so;2\r\n";
  testsrv::PointHosts((root / "hosts.ini").string(),
                      {{"ravelo_stats", web.HostPort()}, {"ravelo_streams", service.HostPort()}});
  // Init gets the bare name plugins.dat below, while the list and the plug-in lie under root, so
  // the working directory has to be set before it.
  ASSERT_EQ(::chdir(root.c_str()), 0);

  void* lib = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/snitvane.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  InetHandle* session = InetOpen(u"Mozilla/5.0 (test)", INET_ACCESS_DIRECT, nullptr);
  reinterpret_cast<SnitvaneInitFn>(::dlsym(lib, "Init"))(u"plugins.dat");
  reinterpret_cast<SnitvaneInitSidesFn>(::dlsym(lib, "InitSides"))(session);

  const char16_t* page = u"http://v.ravelo.com/v_show/id_widest==.html";
  EXPECT_EQ(txt::N(Answer(lib, "GetMovieFLV", session, page, u"Title")), cdn + "/s/1080.mp4\nTitle");
  // The quality variant ends its answer with one more line feed after the title.
  EXPECT_EQ(txt::N(Answer(lib, "GetMovieFLVQuality", session, page, u"Title")), cdn + "/s/1080.mp4\nTitle\n");
  // an address that no plug-in claims gives the empty answer, asking nobody
  service.ClearRequests();
  EXPECT_EQ(Answer(lib, "GetMovieFLV", session, u"http://elsewhere.example/watch/1", u"T"), u"");
  EXPECT_EQ(service.RequestCount(), 0u);

  // Filled with 'x', so that a zero in front can only have been written by the call.
  std::vector<char16_t> info(SNITVANE_ANSWER_BYTES / 2, u'x');
  reinterpret_cast<SnitvaneGetVideoInfosFn>(::dlsym(lib, "GetVideoInfos"))(page, u"", info.data());
  EXPECT_EQ(info[0], 0);

  reinterpret_cast<SnitvaneInitFn>(::dlsym(lib, "Init"))(nullptr);
  InetCloseHandle(session);
  ::chdir("/");
  fs::remove_all(root);
}
