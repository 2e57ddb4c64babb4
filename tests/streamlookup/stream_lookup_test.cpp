// The player's stream look-up with the real video grabber (asking a real plug-in library)
// and the real stream extraction library (running a fake extractor program).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "vidrella2/core/result_info.h"
#include "vidrella2/core/stream_lookup.h"

namespace fs = std::filesystem;
using namespace v2;

namespace {

// A program folder under /tmp with one plug-in and a fake extractor, and both libraries loaded
// from the stage folder. It changes the working directory and the environment, which belong to the
// whole process, so two of these must not live at the same time.
struct Program {
  fs::path root;
  void* snitvane = nullptr;
  void* torvex = nullptr;
  StreamLibraries libs;
  SnitvaneGetVideoInfosFn getVideoInfos = nullptr;

  Program() {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/streamlookup-XXXXXX";
    root = ::mkdtemp(pattern);
    fs::create_directories(root / "program/plugins");
    fs::create_directories(root / "data");
    fs::copy_file(VIDRELLA_TEST_BIN_DIR "/fixtureportal.so", root / "program/plugins/fixtureportal.so");
    std::ofstream(root / "program/plugins/plugins.dat") << "Fixture;fixtureportal.so;1\r\n";
    fs::copy_file(VIDRELLA_FIXTURES_DIR "/torvex/fake-extract.sh", root / "program/plugins/extract");
    // The script is started as a program, so it needs the execute bit whatever mode the fixture
    // file has.
    fs::permissions(root / "program/plugins/extract", fs::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("FAKE_EXTRACT_JSON", VIDRELLA_FIXTURES_DIR "/torvex/qualities.json", 1);
    ::setenv("FAKE_EXTRACT_COUNT", (root / "runs").c_str(), 1);
    EXPECT_EQ(::chdir((root / "program").c_str()), 0);

    snitvane = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/snitvane.so", RTLD_NOW);
    torvex = ::dlopen(VIDRELLA_STAGE_DIR "/plugins/torvex.so", RTLD_NOW);
    EXPECT_TRUE(snitvane && torvex) << ::dlerror();
    // The folder, the plug-in list and the environment are all in place by now; Init comes last
    // because it is given the list to read.
    reinterpret_cast<SnitvaneInitFn>(::dlsym(snitvane, "Init"))(u"plugins.dat");
    libs.getMovieFLV = reinterpret_cast<SnitvaneGetMovieFLVFn>(::dlsym(snitvane, "GetMovieFLV"));
    libs.getMoviePositionFLV =
        reinterpret_cast<SnitvaneGetMoviePositionFLVFn>(::dlsym(snitvane, "GetMoviePositionFLV"));
    libs.getStreams = reinterpret_cast<GetStreamsFn>(::dlsym(torvex, "GetStreams"));
    getVideoInfos = reinterpret_cast<SnitvaneGetVideoInfosFn>(::dlsym(snitvane, "GetVideoInfos"));
  }
  ~Program() {
    reinterpret_cast<SnitvaneInitFn>(::dlsym(snitvane, "Init"))(nullptr);  // unloads the plug-ins
    ::chdir("/");
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // process from a destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Counts the lines of the file named in FAKE_EXTRACT_COUNT. While that file does not exist the
  // count is 0, and it adds up over the life of one Program.
  int ExtractorRuns() const {
    std::ifstream in(root / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
};

using LookupThread = void (*)(PlayRequest&, const StreamLibraries&);

// Plays the player's part for one look-up: sets the page, starts the thread function, waits for
// its end and returns the answer. The lock is given up before the thread starts, since holding it
// through the join would block a thread that needs it.
txt::Text Lookup(PlayRequest& request, const StreamLibraries& libs, const char16_t* page,
                 LookupThread thread = StreamListThread) {
  {
    std::lock_guard<std::mutex> lock(request.textLock);
    request.pageUrl = page;
  }
  // Cleared first, so that the 1 expected after the join comes from this run and not from an
  // earlier one.
  request.ready = 0;
  // Raised before the thread starts and left alone until it ends, so the request is still current
  // when its answer comes.
  request.serial.fetch_add(1);
  // std::thread copies its arguments, hence the references; the join keeps them valid for as long
  // as the thread runs.
  std::thread(thread, std::ref(request), std::cref(libs)).join();
  EXPECT_EQ(request.ready.load(), 1);
  std::lock_guard<std::mutex> lock(request.textLock);
  return request.memory->Text();
}

}  // namespace

TEST(StreamLookup, GrabberAnswerFirstExtractorOnlyWhenItHasNoStream) {
  Program program;
  PlayRequest request;

  txt::Text grabbed = Lookup(request, program.libs, u"http://www.fixture.example/withstream/1");
  EXPECT_EQ(txt::StringField(grabbed, 1, u"\n"), u"http://media.fixture.example/clip.mp4");
  EXPECT_EQ(program.ExtractorRuns(), 0);

  // The plug-in claims this page too, but without "/withstream" its reply starts with a line feed.
  // The address field is therefore empty, and that sends the look-up to the extractor.
  txt::Text extracted = Lookup(request, program.libs, u"http://www.fixture.example/nostream/2");
  EXPECT_EQ(program.ExtractorRuns(), 1);
  EXPECT_TRUE(txt::StartsWith(extracted, u"https://v.example/")) << txt::N(extracted);
  EXPECT_TRUE(txt::EndsWith(extracted, u"\ntrue"));

  // an address no plug-in claims goes to the extractor as well
  Lookup(request, program.libs, u"http://other.example/watch?v=3");
  EXPECT_EQ(program.ExtractorRuns(), 2);
}

// After a seek the grabber is asked for the position; the rule for the extractor is the same.
TEST(StreamLookup, SeekLookupFollowsTheSameRule) {
  Program program;
  PlayRequest request;
  request.position = 42.5f;
  {
    std::lock_guard<std::mutex> lock(request.textLock);
    // The same address that the plug-in gives for a "/withstream" page.
    request.currentMediaUrl = u"http://media.fixture.example/clip.mp4";
  }
  txt::Text grabbed =
      Lookup(request, program.libs, u"http://www.fixture.example/withstream/1", StreamListThread2);
  EXPECT_EQ(txt::StringField(grabbed, 1, u"\n"), u"http://media.fixture.example/clip.mp4");
  EXPECT_EQ(program.ExtractorRuns(), 0);
  txt::Text extracted = Lookup(request, program.libs, u"http://www.fixture.example/nostream/2", StreamListThread2);
  EXPECT_EQ(program.ExtractorRuns(), 1);
  EXPECT_TRUE(txt::StartsWith(extracted, u"https://v.example/")) << txt::N(extracted);
}

TEST(StreamLookup, AStaleRequestIsNotMarkedReady) {
  Program program;
  PlayRequest request;
  {
    std::lock_guard<std::mutex> lock(request.textLock);
    request.pageUrl = u"http://www.fixture.example/withstream/1";
  }
  request.ready = 1;  // the player has not taken the previous answer yet
  request.serial = 5;
  // Started by hand because Lookup joins at once and would leave no moment to change the serial
  // while the thread runs.
  std::thread lookup(StreamListThread, std::ref(request), std::cref(program.libs));
  while (!request.streamThreadStarted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The serial has to change before ready is cleared: a thread that sees ready at 0 then finds 6
  // instead of 5. The other way round it could still take its answer for a current one.
  request.serial = 6;  // the player moved on to another clip
  request.ready = 0;
  lookup.join();
  EXPECT_EQ(request.ready.load(), 0);
}

// A tile's information thread asks the grabber, which answers with the claiming plug-in's
// facts; the item takes them.
TEST(VideoInfos, TheClaimingPluginsFactsReachTheItem) {
  // Both steps run here in turn on the test's own thread. The first page's facts hold the rating
  // "4.4", which reaches the item as 4; the other two pages yield no facts, so the title stays
  // "old".
  Program program;
  struct Case {
    const char16_t* page;
    const char16_t* title;
    int rating;
  } cases[] = {{u"http://www.fixture.example/withstream/1", u"Fixture clip", 4},
               {u"http://www.fixture.example/nostream/2", u"old", 0},
               {u"http://other.example/watch?v=3", u"old", 0}};
  for (const Case& c : cases) {
    // Filled with 'x', so an empty answer has to be written by the call and cannot be left over
    // from the buffer.
    std::vector<char16_t> memory(SNITVANE_ANSWER_BYTES / 2, u'x');
    program.getVideoInfos(c.page, u"", memory.data());
    ItemInfo item;
    item.title = u"old";
    item.infoText = memory.data();
    item.infoState = 2;
    InfoAnnouncement ann;
    ParseSearchResultRecord(item, ann);
    EXPECT_EQ(item.title, c.title) << txt::N(c.page);
    EXPECT_EQ(item.rating, c.rating) << txt::N(c.page);
  }
}
