/* The binary interface of the video-portal plug-ins (mirtane.so, quelb.so, sorvane.so).
 *
 * A host dlopen()s a plug-in, calls InitPlugin once, then starts searches with
 * GetPageSearch. Each search runs on a thread of the plug-in; the host either receives every
 * new item through its callback (on that thread) or polls the task's counters and takes
 * items with GetSearchResult, raising wantedCount to get further pages. FreeSearch asks the
 * search to stop; each item the host took is given back with FreeMediaItem(item, 2).
 *
 * MediaItem and MediaSource hold no pointers and keep their byte layout exactly: UTF-16
 * texts of fixed width, zero-terminated only when shorter than the field (a reader bounds
 * every text by its width), 32-bit little-endian numbers.
 *
 * SearchTask holds pointers and therefore has a 64-bit layout of its own, in the field order
 * of the original 32-bit record, with natural alignment and the padding spelled out. The
 * 32-bit fields that both sides touch while the search runs (maxResults, resultCount,
 * wantedCount, abortFlag, finishedFlag, and the pageAddress and baseAddress pointers) must
 * be read and written atomically by the host, e.g. with __atomic_load_n/__atomic_store_n or
 * std::atomic_ref. The record, its texts and its lock belong to the plug-in and stay valid
 * until the plug-in is unloaded.
 *
 * Web hosts come from the hosts file (platform/inet/hosts.h): "<portal>.engine" (a host, or a
 * whole "scheme://host:port" start), "<portal>.domain", and "mirtane.pictures". A domain must
 * contain the portal's word ("www.quelb.com"): hits whose address lacks ".quelb." or "/quelb."
 * are not the portal's and are dropped.
 *
 * Texts returned by ReplaceHTMLStrings, ReplacePHPStrings and UniToAscii live in a buffer of
 * the calling thread; they stay valid until the same thread calls one of them again. */
#ifndef VIDRELLA_VIDEO_PORTAL_H
#define VIDRELLA_VIDEO_PORTAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VIDEO_PORTAL_STATIC_ASSERT(c, m) static_assert(c, m)
extern "C" {
#else
#include <uchar.h>
#define VIDEO_PORTAL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* The plug-in is built with hidden visibility; only these functions leave it. */
#define VIDEO_PORTAL_API __attribute__((visibility("default")))

#define MEDIA_ITEM_OWNER_SEARCH 2
#define VIDEO_PORTAL_VERSION 1

typedef struct MediaSource {
  char16_t streamAddress[1000]; /*    0 */
  int32_t number1;              /* 2000 */
  int32_t number2;              /* 2004 */
  char16_t format[20];          /* 2008 */
  int32_t numbers3to8[6];       /* 2048 */
  char16_t sourceText[100];     /* 2072 */
} MediaSource;                  /* 2272 */

typedef struct MediaThumbnail {
  char16_t address[200]; /*   0 */
  int32_t number;        /* 400 */
} MediaThumbnail;        /* 404 */

typedef struct MediaItem {
  char16_t reservedText0[500];       /*     0 */
  char16_t title[100];               /*  1000 */
  int32_t itemFlag;                  /*  1200 */
  int32_t resultNumber3;             /*  1204 */
  int32_t resultNumber1;             /*  1208 */
  int32_t reserved1212;              /*  1212 */
  float resultNumber2;               /*  1216 */
  float reserved1220;                /*  1220 */
  int32_t reserved1224;              /*  1224 */
  char16_t reservedTexts1228[7][100];/*  1228 */
  char16_t description[300];         /*  2628 */
  int32_t thumbnailCount;            /*  3228 */
  MediaThumbnail thumbnails[5];      /*  3232 */
  char16_t sourceKind[100];          /*  5252 */
  char16_t portalName[100];          /*  5452 */
  char16_t sourceKind2[100];         /*  5652 */
  char16_t itemKind[100];            /*  5852 */
  char16_t reserved6052[100];        /*  6052 */
  char16_t reserved6252[200];        /*  6252 */
  char16_t reserved6652[1000];       /*  6652 */
  char16_t reserved8652[100];        /*  8652 */
  char16_t pageAddress[1000];        /*  8852 */
  int32_t reserved10852;             /* 10852 */
  char16_t reserved10856[100];       /* 10856 */
  char16_t reserved11056[100];       /* 11056 */
  char16_t reserved11256[60];        /* 11256 */
  char16_t reserved11376[40];        /* 11376 */
  char16_t reserved11456[40];        /* 11456 */
  char16_t reserved11536[80];        /* 11536 */
  char16_t reserved11696[300];       /* 11696 */
  char16_t reserved12296[80];        /* 12296 */
  char16_t reserved12456[100];       /* 12456 */
  int32_t tag;                       /* 12656 */
  int32_t reserved12660[4];          /* 12660 */
  char16_t reserved12676[100];       /* 12676 */
  char16_t itemId[300];              /* 12876 */
  int32_t itemState;                 /* 13476 */
  int32_t itemFlag2;                 /* 13480 */
  int32_t reserved13484;             /* 13484 */
  int32_t sourceCount;               /* 13488 */
  MediaSource sources[15];           /* 13492 */
  int32_t infoRequest;               /* 47572 */
  int32_t reserved47576;             /* 47576 */
  int32_t reserved47580;             /* 47580 */
  int32_t ownerTag;                  /* 47584 */
  int32_t userData;                  /* 47588 */
  int32_t reserved47592[8];          /* 47592 */
  int32_t reserved47624;             /* 47624 */
} MediaItem;                         /* 47628 */

/* Runs on the search thread, outside the task's lock. */
typedef void (*ResultCallback)(int32_t userData, MediaItem* item);

typedef struct SearchTask {
  int32_t reserved;               /*   0 */
  int32_t padding4;               /*   4 */
  const char16_t* query;          /*   8 */
  int32_t maxResults;             /*  16  atomic; 0 = no bound */
  int32_t resultCount;            /*  20  atomic */
  const char16_t* pageAddress;    /*  24  atomic pointer */
  const char16_t* baseAddress;    /*  32  atomic pointer */
  int32_t wantedCount;            /*  40  atomic */
  int32_t abortFlag;              /*  44  atomic */
  int32_t finishedFlag;           /*  48  atomic */
  int32_t padding52;              /*  52 */
  void* mutex;                    /*  56  the plug-in's lock guarding results */
  int32_t tag;                    /*  64 */
  int32_t padding68;              /*  68 */
  uint64_t thread;                /*  72  pthread_t of the search thread */
  int32_t userData;               /*  80 */
  int32_t padding84;              /*  84 */
  void* results[2];               /*  88  the plug-in's list; only touched under mutex */
  ResultCallback resultCallback;  /* 104 */
} SearchTask;                     /* 112 */

VIDEO_PORTAL_API int32_t InitPlugin(void);
VIDEO_PORTAL_API int32_t IsVideoURL(const char16_t* address);
VIDEO_PORTAL_API SearchTask* GetPageSearch(const char16_t* query, int32_t tag, ResultCallback callback,
                                            int32_t wanted, int32_t priority, int32_t userData);
VIDEO_PORTAL_API int32_t GetPageSearchThread(SearchTask* task);
VIDEO_PORTAL_API MediaItem* GetSearchResult(SearchTask* task, int32_t index);
VIDEO_PORTAL_API int32_t FreeSearch(SearchTask* task);
VIDEO_PORTAL_API int32_t GetVideoInformation(MediaItem* item, int32_t request);
VIDEO_PORTAL_API int32_t GetVideoInformationThread(MediaItem* item);
VIDEO_PORTAL_API int32_t AddMediaSourceItem(MediaItem* item, const char16_t* text);
VIDEO_PORTAL_API int32_t FreeMediaItem(MediaItem* item, int32_t ownerTag);
VIDEO_PORTAL_API int32_t GetVideoPortalVersion(void);
VIDEO_PORTAL_API const char16_t* ReplaceHTMLStrings(const char16_t* text);
VIDEO_PORTAL_API const char16_t* ReplacePHPStrings(const char16_t* text);
VIDEO_PORTAL_API const char* UniToAscii(const char16_t* text);

/* --- layout checks --------------------------------------------------------------------- */
#define VIDEO_PORTAL_AT(type, field, off) \
  VIDEO_PORTAL_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

VIDEO_PORTAL_STATIC_ASSERT(sizeof(char16_t) == 2, "UTF-16 code units");
VIDEO_PORTAL_STATIC_ASSERT(sizeof(float) == 4, "32-bit float");

VIDEO_PORTAL_AT(MediaSource, streamAddress, 0);
VIDEO_PORTAL_AT(MediaSource, number1, 2000);
VIDEO_PORTAL_AT(MediaSource, number2, 2004);
VIDEO_PORTAL_AT(MediaSource, format, 2008);
VIDEO_PORTAL_AT(MediaSource, numbers3to8, 2048);
VIDEO_PORTAL_AT(MediaSource, sourceText, 2072);
VIDEO_PORTAL_STATIC_ASSERT(sizeof(MediaSource) == 2272, "MediaSource size");

VIDEO_PORTAL_AT(MediaThumbnail, address, 0);
VIDEO_PORTAL_AT(MediaThumbnail, number, 400);
VIDEO_PORTAL_STATIC_ASSERT(sizeof(MediaThumbnail) == 404, "MediaThumbnail size");

VIDEO_PORTAL_AT(MediaItem, reservedText0, 0);
VIDEO_PORTAL_AT(MediaItem, title, 1000);
VIDEO_PORTAL_AT(MediaItem, itemFlag, 1200);
VIDEO_PORTAL_AT(MediaItem, resultNumber3, 1204);
VIDEO_PORTAL_AT(MediaItem, resultNumber1, 1208);
VIDEO_PORTAL_AT(MediaItem, reserved1212, 1212);
VIDEO_PORTAL_AT(MediaItem, resultNumber2, 1216);
VIDEO_PORTAL_AT(MediaItem, reserved1220, 1220);
VIDEO_PORTAL_AT(MediaItem, reserved1224, 1224);
VIDEO_PORTAL_AT(MediaItem, reservedTexts1228, 1228);
VIDEO_PORTAL_AT(MediaItem, description, 2628);
VIDEO_PORTAL_AT(MediaItem, thumbnailCount, 3228);
VIDEO_PORTAL_AT(MediaItem, thumbnails, 3232);
VIDEO_PORTAL_AT(MediaItem, sourceKind, 5252);
VIDEO_PORTAL_AT(MediaItem, portalName, 5452);
VIDEO_PORTAL_AT(MediaItem, sourceKind2, 5652);
VIDEO_PORTAL_AT(MediaItem, itemKind, 5852);
VIDEO_PORTAL_AT(MediaItem, reserved6052, 6052);
VIDEO_PORTAL_AT(MediaItem, reserved6252, 6252);
VIDEO_PORTAL_AT(MediaItem, reserved6652, 6652);
VIDEO_PORTAL_AT(MediaItem, reserved8652, 8652);
VIDEO_PORTAL_AT(MediaItem, pageAddress, 8852);
VIDEO_PORTAL_AT(MediaItem, reserved10852, 10852);
VIDEO_PORTAL_AT(MediaItem, reserved10856, 10856);
VIDEO_PORTAL_AT(MediaItem, reserved11056, 11056);
VIDEO_PORTAL_AT(MediaItem, reserved11256, 11256);
VIDEO_PORTAL_AT(MediaItem, reserved11376, 11376);
VIDEO_PORTAL_AT(MediaItem, reserved11456, 11456);
VIDEO_PORTAL_AT(MediaItem, reserved11536, 11536);
VIDEO_PORTAL_AT(MediaItem, reserved11696, 11696);
VIDEO_PORTAL_AT(MediaItem, reserved12296, 12296);
VIDEO_PORTAL_AT(MediaItem, reserved12456, 12456);
VIDEO_PORTAL_AT(MediaItem, tag, 12656);
VIDEO_PORTAL_AT(MediaItem, reserved12660, 12660);
VIDEO_PORTAL_AT(MediaItem, reserved12676, 12676);
VIDEO_PORTAL_AT(MediaItem, itemId, 12876);
VIDEO_PORTAL_AT(MediaItem, itemState, 13476);
VIDEO_PORTAL_AT(MediaItem, itemFlag2, 13480);
VIDEO_PORTAL_AT(MediaItem, reserved13484, 13484);
VIDEO_PORTAL_AT(MediaItem, sourceCount, 13488);
VIDEO_PORTAL_AT(MediaItem, sources, 13492);
VIDEO_PORTAL_AT(MediaItem, infoRequest, 47572);
VIDEO_PORTAL_AT(MediaItem, reserved47576, 47576);
VIDEO_PORTAL_AT(MediaItem, reserved47580, 47580);
VIDEO_PORTAL_AT(MediaItem, ownerTag, 47584);
VIDEO_PORTAL_AT(MediaItem, userData, 47588);
VIDEO_PORTAL_AT(MediaItem, reserved47592, 47592);
VIDEO_PORTAL_AT(MediaItem, reserved47624, 47624);
VIDEO_PORTAL_STATIC_ASSERT(sizeof(MediaItem) == 47628, "MediaItem size");

VIDEO_PORTAL_STATIC_ASSERT(sizeof(void*) == 8, "the task layout below is the 64-bit one");
VIDEO_PORTAL_AT(SearchTask, reserved, 0);
VIDEO_PORTAL_AT(SearchTask, query, 8);
VIDEO_PORTAL_AT(SearchTask, maxResults, 16);
VIDEO_PORTAL_AT(SearchTask, resultCount, 20);
VIDEO_PORTAL_AT(SearchTask, pageAddress, 24);
VIDEO_PORTAL_AT(SearchTask, baseAddress, 32);
VIDEO_PORTAL_AT(SearchTask, wantedCount, 40);
VIDEO_PORTAL_AT(SearchTask, abortFlag, 44);
VIDEO_PORTAL_AT(SearchTask, finishedFlag, 48);
VIDEO_PORTAL_AT(SearchTask, mutex, 56);
VIDEO_PORTAL_AT(SearchTask, tag, 64);
VIDEO_PORTAL_AT(SearchTask, thread, 72);
VIDEO_PORTAL_AT(SearchTask, userData, 80);
VIDEO_PORTAL_AT(SearchTask, results, 88);
VIDEO_PORTAL_AT(SearchTask, resultCallback, 104);
VIDEO_PORTAL_STATIC_ASSERT(sizeof(SearchTask) == 112, "SearchTask size");

#undef VIDEO_PORTAL_AT

#ifdef __cplusplus
}
#endif

#endif
