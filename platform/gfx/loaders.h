// The programs' picture loaders: skin pictures with their alpha flag, pictures of the system's
// picture decoder (BMP, JPEG, GIF: flattened onto black like a rendered picture), and memory
// blocks with the PNG fallback. All report failure only by a result of 0 and are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

struct SkinImage {
  int image = 0;      // image number, 0 = none
  int has_alpha = 0;  // 1 for a PNG whose colour type carries alpha
};

// Skin pictures (PNG, JPEG, BMP by content): 1 and both fields set on success; 0 with both
// fields 0 for a missing file, a file below 10 bytes or above the size limit, or one that does
// not decode. The image gets a registry-chosen number.
int LoadImageFile(const std::string& path, SkinImage& target);

// A BMP, JPEG or GIF file into image `id` (or kAny): the image number, or 0. A file that exists
// with content but cannot be opened or read whole yet, or that does not decode while its size
// still changes (another process still writes it), is tried again every 10 ms for at most
// max_wait_ms; a file that does not decode and stays the same for 100 ms gives 0.
int LoadPictureFile(int id, const std::string& path, int max_wait_ms = 240000);

// A memory block: the picture decoder first; when it refuses, a block of more than 100 bytes
// that starts with the PNG signature is decoded as PNG (alpha kept). The image number or 0.
int CatchImageFromMemory(int id, const std::uint8_t* memory, std::size_t size);

}  // namespace gfx
