// Picture decoders: PNG (libpng), JPEG (libjpeg), GIF (giflib, first frame) and BMP (our own),
// recognised by content, from memory or from a file.
//
// Every input is untrusted (pictures come from web portals): inputs above kMaxEncodedBytes,
// empty inputs, sizes above kMaxSide / kMaxArea (images.h), truncated or corrupt data are refused
// with an empty result, never a crash and never a partly filled picture.
// All functions are thread-safe (decoding runs in worker threads).
#pragma once

#include "platform/gfx/images.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

constexpr std::size_t kMaxEncodedBytes = 10'000'000;

// The whole file into `out`; false when it cannot be opened or read, or holds more than
// kMaxEncodedBytes.
bool ReadEncodedFile(const std::string& path, std::vector<std::uint8_t>& out);

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp };

// Sets of formats a decode may accept.
enum FormatSet : unsigned {
  kPng = 1,
  kJpeg = 2,
  kGif = 4,
  kBmp = 8,
  kAllFormats = kPng | kJpeg | kGif | kBmp,
};

PictureFormat SniffFormat(const std::uint8_t* data, std::size_t size);

// The alpha flag of skin pictures: 1 when bytes 1..5 are "PNG" CR LF (the PNG signature) and
// the IHDR colour type (byte 25) has the value 4 set (grey + alpha, RGB + alpha), else 0.
int PngAlphaFlag(const std::uint8_t* data, std::size_t size);

struct DecodeOptions {
  // When both are above 0, a JPEG may be decoded at 1/2, 1/4 or 1/8 scale as long as the
  // result stays at least this large (a thumbnail of that size will be made from it).
  int min_width = 0;
  int min_height = 0;
  // The formats accepted; others are refused.
  unsigned formats = kAllFormats;
};

// Decodes a picture; empty Bitmap on any failure.
Bitmap DecodePicture(const std::uint8_t* data, std::size_t size, const DecodeOptions& opt = {});
// Reads and decodes a file (UTF-8 path); empty on a missing, empty or too large file.
Bitmap DecodePictureFile(const std::string& path, const DecodeOptions& opt = {});
// Decodes the bytes just read from the file `path`. Skins load the same small pictures again and
// again: one decoded before from the very same bytes of that file, with the same options, is
// copied instead of decoded anew.
Bitmap DecodeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, const DecodeOptions& opt = {});

// Registry shortcuts: decode into image `id` (or kAny). Result: the image number, 0 on failure.
int LoadImage(int id, const std::string& path);
int CatchImage(int id, const std::uint8_t* data, std::size_t size);

}  // namespace gfx
