/* The exports of torvex.so, for the programs that load it by name. Texts are UTF-16 and
 * NUL-terminated; `buffer` is the caller's memory of 5,002 bytes (2,500 characters and the
 * terminating zero). Both always return 0; the reply tells success or failure. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the stream list of the video page `url`: "<best address>\n<title>\ntrue", or the
 * extended form when `buffer` holds "extended" on entry. text2 and text3 are not used. */
typedef int (*GetStreamsFn)(const char16_t* url, const char16_t* text2, const char16_t* text3,
                            char16_t* buffer);
/* Writes the facts of the video as key U+0002 value U+0001 pairs. text2 is not used. */
typedef int (*GetStreamInfoFn)(const char16_t* url, const char16_t* text2, char16_t* buffer);

#ifdef __cplusplus
}
#endif
