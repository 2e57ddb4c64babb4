/* The language library: the list of installed languages, the current language and the texts
 * of every display key. Texts are zero-terminated UTF-16; a text pointer the library returns
 * stays valid until qorLangMan_destroy. A null manager handle is accepted everywhere and
 * answers like an empty language list. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* folder of the language files ("lang/"), file name prefix ("VDL"), flags (0) */
typedef void* (*QorLangCreateFn)(const char16_t* folder, const char16_t* prefix, int flags);
typedef int (*QorLangCountFn)(void* manager);
/* English name, native name, comment and id of the language at `index` (0 .. count - 1);
 * "" for an index outside the list */
typedef const char16_t* (*QorLangTextFn)(void* manager, int index);
/* index of the language whose id equals `code` (letter case ignored), -1 when none does */
typedef int (*QorLangFindFn)(void* manager, const char16_t* code);
/* 1 when `index` became the current language, 0 when it names none (nothing changes) */
typedef int (*QorLangSetCurrentFn)(void* manager, int index);
/* the current language's text for `key`; else the English text; else `englishDefault`
 * itself; 0 only when there is none of them */
typedef const char16_t* (*QorLangLocalStringFn)(void* manager, const char16_t* key, const char16_t* englishDefault);
typedef void (*QorLangDestroyFn)(void* manager);

#ifdef __cplusplus
}
#endif
