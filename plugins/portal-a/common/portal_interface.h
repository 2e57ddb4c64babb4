/* The first portal plug-in interface: the records a host shares with a portal plug-in and
 * the signature of every function a plug-in may export. Included by the plug-ins and by
 * both main programs; the layout below is the contract between them.
 *
 * Texts are NUL-terminated UTF-16 (char16_t). Functions that return a text return a pointer
 * into library-owned storage that stays valid until the next text-returning call on the same
 * thread: copy it at once. Nothing is thrown across this boundary. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plugins/portal-a/common/memblock.h"

#ifdef __cplusplus
#include <atomic>
typedef std::atomic<int32_t> PortalAtomicInt;
#else
#include <stdatomic.h>
#include <uchar.h>
typedef _Atomic int32_t PortalAtomicInt;
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InetHandle InetHandle;

/* Text format codes of PokeString and the text conversions. */
#define PORTAL_FORMAT_UTF8 2
#define PORTAL_FORMAT_ANSI 24
#define PORTAL_FORMAT_UTF16 25

/* Sizes the hosts allocate (bytes, including room for the terminating zero). */
#define PORTAL_RESULT_MEMORY_BYTES 100002
#define PORTAL_KILL_LIST_MEMORY_BYTES 1000002
#define PORTAL_QUERY_MEMORY_BYTES 10002
#define PORTAL_SECOND_TEXT_MEMORY_BYTES 10002
#define PORTAL_STREAM_MEMORY_BYTES 5002

/* Limits of what a plug-in writes, in bytes without the terminating zero. */
#define PORTAL_RESULT_LIMIT_BYTES 10000
#define PORTAL_STREAM_LIMIT_BYTES 5000

/* The part of a host's portal record that a plug-in reads and writes. A host keeps this as
 * the first member of its own record and zero-fills it before use.
 *
 * Hand-over: the host sets `handOverFlag` to 1 when it is ready for the next result. The
 * plug-in waits for a non-zero flag, writes the whole result text into `resultMemory`, and
 * then stores 0 with release order; the host loads the flag with acquire order, reads the
 * text, empties it and stores 1 with release order.
 *
 * Kill list: `killListMemory` holds tokens "\n<search id>\n" of searches to cancel and
 * `killCount` their number. Both, and `searchId` once a search runs, are only changed under
 * `killListLock` (PortalLockKillList / PortalUnlockKillList), which a waiting search also
 * holds while it reads them. */
typedef struct PortalRecord {
  char16_t* resultMemory;        /* PORTAL_RESULT_MEMORY_BYTES, one result text at a time */
  PortalAtomicInt handOverFlag;  /* 1 = host ready for the next result, 0 = result waiting */
  char16_t* killListMemory;      /* PORTAL_KILL_LIST_MEMORY_BYTES */
  PortalAtomicInt killCount;     /* tokens in the kill list */
  char16_t* queryMemory;         /* PORTAL_QUERY_MEMORY_BYTES: the search text */
  char16_t* secondTextMemory;    /* PORTAL_SECOND_TEXT_MEMORY_BYTES, read but unused */
  PortalAtomicInt searchId;      /* the search the host currently wants */
  PortalAtomicInt killListLock;  /* 0 = free, 1 = held */
} PortalRecord;

/* Skinned gadget backgrounds (kaptero): gadgets and windows are X window ids, a window's
 * picture is a cairo ARGB32 image surface. GetPageSearchCallback answers the two paint
 * requests below (wParam: the gadget's cairo context, lParam: the gadget) with a cairo
 * pattern owned by the plug-in, or 0 for a transparent gadget; for every other message it
 * answers PORTAL_CALLBACK_DEFAULT, and the toolkit goes on with its own processing. */
#define PORTAL_MESSAGE_BUTTON_COLOUR 0x135
#define PORTAL_MESSAGE_STATIC_COLOUR 0x138
#define PORTAL_CALLBACK_DEFAULT (-1)

/* --- exports -------------------------------------------------------------------------------
 * Which library exports which function is listed with each plug-in; a host binds the names
 * with dlsym and skips a call whose name is missing. The declarations are seen only by the
 * plug-ins themselves (PORTAL_PLUGIN_BUILD): a host library may export the same names with
 * its own signatures, and hosts use the pointer types further below. */
#ifdef PORTAL_PLUGIN_BUILD
#define PORTAL_EXPORT __attribute__((visibility("default")))

/* lifecycle and settings */
PORTAL_EXPORT int32_t initSide(InetHandle* session);
PORTAL_EXPORT int32_t SetLanguage(const char16_t* texts);
PORTAL_EXPORT int32_t SetVideoFilter(const char16_t* filters);
PORTAL_EXPORT int32_t IsURLVideo(const char16_t* url);
PORTAL_EXPORT int32_t IsURLVideoExtern(const char16_t* url, int32_t* out);
PORTAL_EXPORT int32_t GetVideoInfos(const char16_t* url, const char16_t* text, char16_t* memory);

/* searching */
PORTAL_EXPORT void GetPageSearch(PortalRecord* record, int32_t searchId, int32_t* done);
PORTAL_EXPORT int32_t TestKill(PortalRecord* record, char16_t* killListMemory, PortalAtomicInt* currentId,
                               int32_t searchId);

/* streams: memory holds PORTAL_STREAM_MEMORY_BYTES */
PORTAL_EXPORT int32_t GetMovieFLV(const char16_t* url, const char16_t* text2, const char16_t* text3,
                                  char16_t* memory);

/* downloads */
PORTAL_EXPORT int32_t DownloadToMemory(const char16_t* url, MemBlock* block);
PORTAL_EXPORT int32_t DownloadToMemoryHeader(const char16_t* host, const char16_t* path, MemBlock* block,
                                             const char16_t* referer);
PORTAL_EXPORT int32_t DownloadToMemoryPOST(const char16_t* host, const char16_t* path, MemBlock* block,
                                           const char16_t* formData);
PORTAL_EXPORT const char16_t* DownloadHeader(const char16_t* url, int32_t query, uint32_t openFlags);
PORTAL_EXPORT void* AllocateMemorySave(int32_t bytes);

/* text helpers */
PORTAL_EXPORT const char16_t* GetString(const char16_t* text, const char16_t* startMarker, const char16_t* endMarker,
                                        int32_t position);
PORTAL_EXPORT int32_t PokeString(void* memory, const char16_t* text, int32_t maxBytes, int32_t format);
PORTAL_EXPORT const char16_t* ReplaceHTMLStrings(const char16_t* text);
PORTAL_EXPORT const char16_t* ReplacePHPStrings(const char16_t* text);
PORTAL_EXPORT const char16_t* MakeFileName(const char16_t* text);
PORTAL_EXPORT int32_t RemoveZeroBytes(void* memory, int32_t length);
PORTAL_EXPORT int32_t CString__HexToChar(const char16_t* text);
PORTAL_EXPORT const char16_t* UNItoUTF8(const char16_t* text);
PORTAL_EXPORT int32_t UTF8toUNImem(MemBlock* block);
PORTAL_EXPORT const char16_t* UnicodeChar(const char16_t* text);
/* single-byte characters of the system code page, NUL-terminated */
PORTAL_EXPORT const char* UniToAscii(const char16_t* text);
PORTAL_EXPORT const char16_t* curlGetData(void);
PORTAL_EXPORT size_t curlWriteData(void* data, size_t size, size_t count, void* user);
PORTAL_EXPORT size_t curlWriteStreamData(void* data, size_t size, size_t count, void* user);

/* portal account (kaptero) */
PORTAL_EXPORT int32_t SetLoginData(const char16_t* user, const char16_t* password);
PORTAL_EXPORT int32_t LogIn(void);
PORTAL_EXPORT int32_t LogOut(void);

/* skinned gadget backgrounds (kaptero) */
PORTAL_EXPORT int32_t CreateGadgetBackGround(intptr_t gadget, intptr_t window, intptr_t image);
PORTAL_EXPORT int32_t FreeGadgetBackGrounds(void);
PORTAL_EXPORT intptr_t GetPageSearchCallback(intptr_t window, uint32_t message, uintptr_t wParam,
                                             intptr_t lParam);

/* belvix */
PORTAL_EXPORT void ErrorHandler(void);
PORTAL_EXPORT const char16_t* ProgramPath(void);
PORTAL_EXPORT const char16_t* GetSpecialeFolder(int32_t folderId);
#endif /* PORTAL_PLUGIN_BUILD */

/* Pointer types for hosts that bind the exports by name. */
typedef int32_t (*PortalInitSideFn)(InetHandle*);
typedef int32_t (*PortalSetLanguageFn)(const char16_t*);
typedef int32_t (*PortalSetVideoFilterFn)(const char16_t*);
typedef int32_t (*PortalIsURLVideoFn)(const char16_t*);
typedef int32_t (*PortalIsURLVideoExternFn)(const char16_t*, int32_t*);
typedef int32_t (*PortalGetVideoInfosFn)(const char16_t*, const char16_t*, char16_t*);
typedef void (*PortalGetPageSearchFn)(PortalRecord*, int32_t, int32_t*);
typedef int32_t (*PortalTestKillFn)(PortalRecord*, char16_t*, PortalAtomicInt*, int32_t);
typedef int32_t (*PortalGetMovieFLVFn)(const char16_t*, const char16_t*, const char16_t*, char16_t*);
typedef int32_t (*PortalSetLoginDataFn)(const char16_t*, const char16_t*);
typedef int32_t (*PortalLogInFn)(void);
typedef int32_t (*PortalLogOutFn)(void);
/* Returns a UTF-16 text or null; exported by none of our plug-ins, looked up by the hosts. */
typedef const char16_t* (*PortalGetPortalSettingsFn)(void);
typedef int32_t (*PortalDownloadToMemoryFn)(const char16_t*, MemBlock*);
typedef int32_t (*PortalDownloadToMemoryHeaderFn)(const char16_t*, const char16_t*, MemBlock*, const char16_t*);
typedef int32_t (*PortalDownloadToMemoryPOSTFn)(const char16_t*, const char16_t*, MemBlock*, const char16_t*);
typedef const char16_t* (*PortalDownloadHeaderFn)(const char16_t*, int32_t, uint32_t);
typedef void* (*PortalAllocateMemorySaveFn)(int32_t);
typedef const char16_t* (*PortalGetStringFn)(const char16_t*, const char16_t*, const char16_t*, int32_t);
typedef int32_t (*PortalPokeStringFn)(void*, const char16_t*, int32_t, int32_t);
typedef const char16_t* (*PortalTextFn)(const char16_t*); /* ReplaceHTMLStrings and the like */
typedef int32_t (*PortalRemoveZeroBytesFn)(void*, int32_t);
typedef int32_t (*PortalHexToCharFn)(const char16_t*);
typedef int32_t (*PortalUTF8toUNImemFn)(MemBlock*);
typedef const char* (*PortalUniToAsciiFn)(const char16_t*);
typedef const char16_t* (*PortalCurlGetDataFn)(void);
typedef size_t (*PortalCurlWriteFn)(void*, size_t, size_t, void*);
typedef int32_t (*PortalCreateGadgetBackGroundFn)(intptr_t, intptr_t, intptr_t);
typedef int32_t (*PortalFreeGadgetBackGroundsFn)(void);
typedef intptr_t (*PortalGetPageSearchCallbackFn)(intptr_t, uint32_t, uintptr_t, intptr_t);
typedef void (*PortalErrorHandlerFn)(void);
typedef const char16_t* (*PortalProgramPathFn)(void);
typedef const char16_t* (*PortalGetSpecialeFolderFn)(int32_t);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(PortalAtomicInt) == 4 && alignof(PortalAtomicInt) == 4, "32-bit shared fields");
static_assert(PortalAtomicInt::is_always_lock_free, "shared fields must be lock-free");
static_assert(offsetof(PortalRecord, resultMemory) == 0);
static_assert(offsetof(PortalRecord, handOverFlag) == 8);
static_assert(offsetof(PortalRecord, killListMemory) == 16);
static_assert(offsetof(PortalRecord, killCount) == 24);
static_assert(offsetof(PortalRecord, queryMemory) == 32);
static_assert(offsetof(PortalRecord, secondTextMemory) == 40);
static_assert(offsetof(PortalRecord, searchId) == 48);
static_assert(offsetof(PortalRecord, killListLock) == 52);
static_assert(sizeof(PortalRecord) == 56);

#include <chrono>
#include <thread>

/* The kill-list lock is held only for a few instructions, so a short sleep between tries
 * never delays anyone noticeably and never burns a core. */
inline void PortalLockKillList(PortalRecord* record) {
  while (record->killListLock.exchange(1, std::memory_order_acquire) != 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}
inline void PortalUnlockKillList(PortalRecord* record) {
  record->killListLock.store(0, std::memory_order_release);
}
#endif
