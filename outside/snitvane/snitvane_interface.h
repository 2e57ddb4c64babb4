/* The video grabber library: turns a video page into stream addresses and video facts by
 * asking the portal plug-in that claims the page. Answers are UTF-16 texts written into the
 * caller's memory of SNITVANE_ANSWER_BYTES bytes (zero-filled by the caller), cut so that the
 * text and its terminating zero always fit. */
#pragma once

#include <stdint.h>

#include "platform/inet/inet.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SNITVANE_ANSWER_BYTES 5002

typedef void (*SnitvaneInitFn)(const char16_t* pluginListName);
typedef void (*SnitvaneInitSidesFn)(InetHandle* session);
/* session, page address, second text, third text, flag, answer memory */
typedef int (*SnitvaneGetMovieFLVFn)(InetHandle*, const char16_t*, const char16_t*, const char16_t*, int, char16_t*);
/* session, page address, current media address, second text, third text, stream number, position, memory */
typedef int (*SnitvaneGetMoviePositionFLVFn)(InetHandle*, const char16_t*, const char16_t*, const char16_t*,
                                             const char16_t*, int, float, char16_t*);
/* session, page address, preview address, title, flag, memory */
typedef int (*SnitvaneGetMovieFLVQualityFn)(InetHandle*, const char16_t*, const char16_t*, const char16_t*, int,
                                            char16_t*);
/* page address, second text, memory */
typedef int (*SnitvaneGetVideoInfosFn)(const char16_t*, const char16_t*, char16_t*);
/* portal's display name, user name, password: the account reaches the plug-in listed under
 * that name, an empty one as well, so that a cleared account replaces the old one */
typedef int (*SnitvaneSetLoginDataFn)(const char16_t*, const char16_t*, const char16_t*);

#ifdef __cplusplus
}
#endif
