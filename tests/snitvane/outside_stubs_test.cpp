// The internet library and the favourites-import library as the programs load them: by
// path, every name they bind present, and the answers the programs act on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Library {
  void* handle;
  explicit Library(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) ::dlclose(handle);
  }
  template <typename F>
  F Get(const char* name) {
    return reinterpret_cast<F>(::dlsym(handle, name));
  }
};

}  // namespace

TEST(InternetLibrary, EveryBoundNameAnswersSoThatTheProgramRuns) {
  Library lib(VIDRELLA_STAGE_DIR "/qor_inet2.so");
  ASSERT_NE(lib.handle, nullptr) << ::dlerror();
  for (const char* name :
       {"tinet_Init", "tinet_SetBaseFolder", "tinet_SetOption", "tinet_SetProductID", "tinet_SetProductLang",
        "tinet_SetProductName", "tinet_SetProductVersion", "tinet_SetProductVersionState", "tinet_SetRegistryKey",
        "tinet_SetSystemRegistryKey", "tinet_SetUserRegistryKey", "tinet_Shutdown", "tinet_Destroy",
        "tinet_StartInfoChannelsConfig", "tinet_GetMenuItemsCount", "tinet_ProcessMenuItem"})
    EXPECT_NE(lib.Get<void*>(name), nullptr) << name;
  // 0 lets the program start (1 or 7 would end it); no version text keeps the program's own;
  // no menu entries.
  EXPECT_EQ(lib.Get<int (*)(intptr_t)>("tinet_StartAllChecks")(12345), 0);
  EXPECT_EQ(lib.Get<const char16_t* (*)(const char16_t*)>("tinet_GetProductDisplayVersion")(u"2.52"), nullptr);
  EXPECT_EQ(lib.Get<int (*)(int)>("tinet_GetMenuItemsCount")(0), 0);
}

TEST(FavouritesImportLibrary, HasNothingToConvert) {
  Library lib(VIDRELLA_STAGE_DIR "/plugins/brimtal.so");
  ASSERT_NE(lib.handle, nullptr) << ::dlerror();
  auto convert = lib.Get<int (*)()>("ConvertFavoriteData");
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert(), 0);
}
