// The first-generation core in this test process: the program folder is the staged one (its
// language library gives the English texts), the data folder a fresh temporary folder, and
// the favourites start from the file the test writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vidrella1/core/favourites.h"
#include "vidrella1/core/language.h"
#include "vidrella1/core/program_state.h"
#include "vidrella1/ui/myvideos/category_list.h"
#include "vidrella2/core/language_texts.h"

namespace v1test {

using txt::Text;

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Fixture(const std::string& name) {
  return ReadAll(std::string(VIDRELLA_FIXTURES_DIR) + "/v1portals/" + name);
}

class V1Core : public ::testing::Test {
 protected:
  std::string home, data;

  static void SetUpTestSuite() {
    // Relative paths of the program (lang/, plugins/) are taken against the program folder.
    ASSERT_EQ(chdir(VIDRELLA_STAGE_DIR), 0);
    v1::P().programFolder = txt::FromUtf8(std::string(VIDRELLA_STAGE_DIR) + "/");
    if (!v2::lang::LanguageLibraryLoaded()) {
      ASSERT_TRUE(v1::OpenLanguageLibrary());
    }
    v1::ChooseLanguage(u"en-us");
    // The category rows follow every change, as the main window arranges in the program.
    v1::Favs().redrawCategoryList = [] { v1::RenderCategoryList(0); };
  }

  void SetUp() override {
    char tmpl[] = "/tmp/v1portals-XXXXXX";
    home = std::string(mkdtemp(tmpl)) + "/";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    data = home + "Tessaro/Tessaro Vidrella HD 2/";
    std::filesystem::create_directories(data);
    v1::P().dataFolder = txt::FromUtf8(data);
    v1::P().cacheFolder = txt::FromUtf8(data + "Cache/");
    v1::P().settings = v1::ProgramSettings();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  // Loads the favourites from this file text ("" leaves no file).
  void LoadFavouritesFrom(const std::string& bytes) {
    if (!bytes.empty()) WriteAll(data + "favoriten.dat", bytes);
    v1::LoadFavourites();
  }
  std::string FavouritesFile() { return ReadAll(data + "favoriten.dat"); }
};

inline std::vector<std::string> CategoryNames() {
  std::vector<std::string> out;
  for (auto& c : v1::Favs().categories) out.push_back(txt::N(c->name));
  return out;
}

}  // namespace v1test
