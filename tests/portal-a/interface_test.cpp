// The exported interface of the three portal libraries: which names each exports, and the
// URL test, video filter and video information calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

#include <cstdio>
#include <set>

#include "tests/portal-a/portal_test_support.h"

namespace portal_test {
namespace {

// Checks the libraries from outside, as a host would, by symbol name and by calling what the names
// lead to. The name sets are built from a common base plus each library's additions, then compared
// with the output of nm and with lookups in the loaded library. The later tests bind single
// functions and check their return values and what they write through pointers. Each test opens
// the libraries itself, so none depends on another having run.
const std::set<std::string> kCommon = {
    "initSide", "IsURLVideo", "IsURLVideoExtern", "GetPageSearch", "TestKill", "GetMovieFLV", "DownloadToMemory",
    "AllocateMemorySave", "GetString", "PokeString", "ReplaceHTMLStrings", "ReplacePHPStrings", "UNItoUTF8",
    "UTF8toUNImem"};

// Takes the base by value, so kCommon itself stays unchanged; a name already present is simply
// kept once.
std::set<std::string> With(std::set<std::string> base, std::initializer_list<const char*> more) {
  for (const char* m : more) base.insert(m);
  return base;
}

// Must stay below kCommon: these sets are filled at start-up in the order of their definitions,
// and an earlier place would copy a set not yet constructed.
const std::set<std::string> kRaveloExports =
    With(kCommon, {"SetLanguage", "SetVideoFilter", "GetVideoInfos", "DownloadToMemoryHeader", "DownloadHeader",
                   "MakeFileName", "RemoveZeroBytes", "CString__HexToChar", "curlGetData", "curlWriteData",
                   "curlWriteStreamData"});
const std::set<std::string> kKapteroExports =
    With(kCommon, {"SetLanguage", "DownloadToMemoryPOST", "UnicodeChar", "UniToAscii", "SetLoginData", "LogIn",
                   "LogOut", "CreateGadgetBackGround", "FreeGadgetBackGrounds", "GetPageSearchCallback"});
// SetVideoFilter is shared with ravelo but not kaptero, and SetLanguage is missing here, which is
// why neither is in kCommon.
const std::set<std::string> kBelvixExports =
    With(kCommon, {"SetVideoFilter", "GetVideoInfos", "DownloadToMemoryHeader", "DownloadHeader", "MakeFileName",
                   "RemoveZeroBytes", "CString__HexToChar", "ErrorHandler", "ProgramPath", "GetSpecialeFolder"});

// The names a library's dynamic symbol table defines, leaving out the runtime's own "_" names.
std::set<std::string> DefinedNames(const std::string& path) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  // The empty set makes the comparison in the test fail, so a missing listing can't pass as a
  // match.
  if (!p) return names;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // A line such as "0000000000001139 T LogIn" splits at its last blank: the name follows it, and
    // the type letter is the one character before it.
    size_t space = l.rfind(' ');
    std::string type = space != std::string::npos && space >= 1 ? l.substr(space - 1, 1) : "";
    std::string name = space == std::string::npos ? l : l.substr(space + 1);
    // Only global functions in the code section, type T, are counted; exported data and weak
    // symbols don't show up in the comparison.
    if (name.empty() || name[0] == '_' || type != "T") continue;
    names.insert(name);
  }
  pclose(p);
  return names;
}

TEST(PortalInterface, EachLibraryExportsExactlyItsNames) {
  struct Case {
    const char* file;
    const std::set<std::string>* names;
  } cases[] = {{"ravelo.so", &kRaveloExports}, {"kaptero.so", &kKapteroExports}, {"belvix.so", &kBelvixExports}};
  // The union lets each library also be asked for the others' names: ravelo, for example, must
  // answer no to LogIn, which only kaptero has.
  std::set<std::string> all;
  for (const Case& c : cases) all.insert(c.names->begin(), c.names->end());
  for (const Case& c : cases) {
    PluginLibrary lib = PluginLibrary::Open(c.file);
    ASSERT_TRUE(lib.handle) << c.file << ": " << dlerror();
    EXPECT_EQ(DefinedNames(lib.path), *c.names) << c.file;
    for (const std::string& name : all) EXPECT_EQ(lib.Exports(name.c_str()), c.names->count(name) == 1) << c.file << " " << name;
    // Names the hosts look up but no plug-in of this interface offers.
    for (const char* absent : {"GetPageSearchEx", "TestError", "GetPortalSettings", "ClosePageSearchEx", "ForceLogOut"})
      EXPECT_FALSE(lib.Exports(absent)) << c.file << " " << absent;
  }
}

// Letter case is ignored and the domain must begin at a boundary, so myravelo.com fails while
// ravelo.com passes. The ravelo cases also need the v_show path, as the playlist address shows,
// whereas kaptero accepts differing paths and the .net domain.
TEST(PortalInterface, UrlTestsPerPortal) {
  struct Case {
    const char* file;
    const char16_t* url;
    int32_t expected;
  } cases[] = {
      {"ravelo.so", u"http://v.ravelo.com/v_show/id_XMTAx==.html", 1},
      {"ravelo.so", u"HTTP://V.RAVELO.COM/V_SHOW/ID_X.HTML", 1},
      {"ravelo.so", u"http://www.ravelo.com/playlist/x.html", 0},
      {"ravelo.so", u"http://ravelo.com/v_show/x", 1},
      {"ravelo.so", u"http://myravelo.com/v_show/x", 0},
      {"ravelo.so", u"http://host/ravelo.com/v_show/x", 1},
      {"kaptero.so", u"http://www.kaptero.com/video/abc", 1},
      {"kaptero.so", u"http://WWW.KAPTERO.NET/x", 1},
      {"kaptero.so", u"http://kaptero.com/x", 1},
      {"kaptero.so", u"http://notkaptero.com/x", 0},
      {"belvix.so", u"http://www.belvix.com/v/abc==.html", 1},
      {"belvix.so", u"http://www.ravelo.com/v_show/x", 0},
      {"belvix.so", u"", 0},
  };
  for (const Case& c : cases) {
    PluginLibrary lib = PluginLibrary::Open(c.file);
    ASSERT_TRUE(lib.handle) << c.file;
    EXPECT_EQ(lib.Bind<PortalIsURLVideoFn>("IsURLVideo")(c.url), c.expected) << c.file << " " << txt::N(c.url);
    // Starts at a value that is neither answer, so a call that leaves it unwritten fails the check
    // below.
    int32_t out = -1;
    // This form returns 0 for a match and a mismatch alike; the answer comes back through the
    // pointer.
    EXPECT_EQ(lib.Bind<PortalIsURLVideoExternFn>("IsURLVideoExtern")(c.url, &out), 0);
    EXPECT_EQ(out, c.expected) << c.file << " " << txt::N(c.url);
  }
}

TEST(PortalInterface, VideoInfosAreAlwaysEmpty) {
  for (const char* file : {"ravelo.so", "belvix.so"}) {
    PluginLibrary lib = PluginLibrary::Open(file);
    // Filled with a visible character so that each write shows: afterwards the first element must
    // be the terminator and the second still x.
    std::vector<char16_t> memory(2501, u'x');
    EXPECT_EQ(lib.Bind<PortalGetVideoInfosFn>("GetVideoInfos")(u"www.ravelo.com/v_show/id_1", u"", memory.data()), 0);
    EXPECT_EQ(memory[0], 0) << file;
    EXPECT_EQ(memory[1], u'x') << file << ": only the empty text is written";
  }
}

}  // namespace
}  // namespace portal_test
