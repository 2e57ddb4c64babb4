/* MemBlock: the growable download buffer that hosts and portal plug-ins hand each other.
 *
 * The caller owns the block and its memory. `pointer` is null before the first download
 * (the helpers then allocate it) or memory from malloc/calloc/realloc or AllocateMemorySave,
 * released with free(): the helpers grow it with realloc. The memory always holds at least
 * capacity + 2 bytes, so that received data can be followed by a 16-bit zero; parts added by
 * growing are zero-filled.
 *
 * `used` is the number of bytes received, or MEMBLOCK_READ_ERROR after a failed read (the
 * bytes read so far stay in the buffer), or MEMBLOCK_OPEN_FAILED when the address or the
 * connection could not be opened. Sizes are 64-bit so that no transfer can wrap them. */
#ifndef VIDRELLA_MEMBLOCK_H
#define VIDRELLA_MEMBLOCK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEMBLOCK_READ_ERROR (-1)
#define MEMBLOCK_OPEN_FAILED (-2)

typedef struct MemBlock {
  char* pointer;
  int64_t used;
  int64_t capacity;
} MemBlock;

#ifdef __cplusplus
}  /* extern "C" */
static_assert(offsetof(MemBlock, pointer) == 0, "MemBlock layout");
static_assert(offsetof(MemBlock, used) == 8, "MemBlock layout");
static_assert(offsetof(MemBlock, capacity) == 16, "MemBlock layout");
static_assert(sizeof(MemBlock) == 24, "MemBlock layout");
#endif

#endif /* VIDRELLA_MEMBLOCK_H */
