// The internet and update library the programs load at start. Update checks, information
// channels and problem reports do not exist on this platform: every call succeeds and does
// nothing, which is exactly what the programs need of it. The programs rely on two answers:
// the display version (null keeps theirs) and the start check (0 lets the program run).
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int tinet_Init(int) { return 1; }
EXPORT int tinet_StartInfoChannelsConfig(intptr_t) { return 0; }
EXPORT int tinet_ProblemReportSend(intptr_t) { return 0; }
EXPORT int tinet_SetOption(int, int) { return 1; }
EXPORT int tinet_SetBaseFolder(const char16_t*) { return 1; }
EXPORT int tinet_SetProductID(const char16_t*) { return 1; }
EXPORT int tinet_SetProductVersion(const char16_t*) { return 1; }
EXPORT int tinet_SetProductVersionState(int) { return 1; }
EXPORT int tinet_SetProductName(const char16_t*) { return 1; }
EXPORT int tinet_SetProductLang(const char16_t*) { return 1; }
EXPORT int tinet_SetRegistryKey(intptr_t, const char16_t*) { return 1; }
EXPORT int tinet_SetUserRegistryKey(intptr_t, const char16_t*) { return 1; }
EXPORT int tinet_SetSystemRegistryKey(intptr_t, const char16_t*) { return 1; }
EXPORT int tinet_StartAllChecks(intptr_t) { return 0; }
EXPORT const char16_t* tinet_GetProductDisplayVersion(const char16_t*) { return nullptr; }
EXPORT int tinet_Shutdown(intptr_t) { return 1; }
EXPORT int tinet_Destroy() { return 1; }
// No menu entries: the programs show no internet menu items.
EXPORT int tinet_GetMenuItemsCount(int) { return 0; }
EXPORT int tinet_GetMenuItemsID(int, int) { return 0; }
EXPORT const char16_t* tinet_GetMenuItemsText(int, int) { return u""; }
EXPORT intptr_t tinet_GetMenuItemsImage(int, int) { return 0; }
EXPORT int tinet_ProcessMenuItem(intptr_t, int) { return 0; }
