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

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

/* Memory from realloc, tried a bounded number of times (a short pause between tries lets
 * another thread give memory back); null when it cannot be had. */
inline void* MemBlockRealloc(void* p, size_t bytes) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (void* q = std::realloc(p, bytes)) return q;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

/* Makes the block hold at least `capacity` usable bytes (memory >= capacity + 2) and raises
 * block->capacity to it. The allocation grows geometrically underneath, so that growing in
 * small steps stays linear; every byte beyond the old capacity + 2 is zeroed. A block that
 * already holds that much is left as it is; one without memory gets it, whatever its capacity
 * field says. False when the memory cannot be had (the block is then unchanged). */
inline bool MemBlockGrow(MemBlock* block, int64_t capacity) {
  if (!block || capacity < 0) return false;
  int64_t oldCapacity = block->pointer ? block->capacity : -2;
  if (oldCapacity < -2) oldCapacity = -2;
  if (block->pointer && capacity <= oldCapacity) return true;
  size_t need = static_cast<size_t>(capacity) + 2;
  size_t have = block->pointer ? malloc_usable_size(block->pointer) : 0;
  if (have < need) {
    size_t want = need < have * 2 ? have * 2 : need;
    void* q = MemBlockRealloc(block->pointer, want);
    if (!q && want > need) q = MemBlockRealloc(block->pointer, want = need);
    if (!q) return false;
    block->pointer = static_cast<char*>(q);
  }
  size_t from = static_cast<size_t>(oldCapacity + 2);
  std::memset(block->pointer + from, 0, need - from);
  block->capacity = capacity;
  return true;
}
#endif

#endif /* VIDRELLA_MEMBLOCK_H */
