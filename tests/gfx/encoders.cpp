/*
 * Turns a pixel callback into the bytes of a complete PNG, JPEG, GIF or BMP picture held in
 * memory. The PNG and GIF encoders hand their library a write callback that appends to the result,
 * the JPEG one copies a buffer its library allocated, and the BMP one lays out each byte itself.
 * No state outlives a call. Pixel callbacks must give the same answer each time for a position,
 * since the palette PNG asks for each pixel twice.
 */
#include "tests/gfx/encoders.h"

#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace testpic {

namespace {
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Output is already in memory, so there is nothing to flush. With a null flush callback libpng
// would use its stdio default, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}
}  // namespace

Bytes Png(int w, int h, int colour_type, const PixelFn& px, int depth, bool interlaced) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write");
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  std::vector<png_color> palette;
  std::map<std::uint32_t, int> index;
  std::vector<png_byte> trans;
  if (colour_type == 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Rgba c = px(x, y);
        std::uint32_t k = c.r | c.g << 8 | c.b << 16;
        // The key leaves alpha out, so colours differing only in alpha share an entry. Once 256
        // are stored, further colours get no entry here, and the lookup while filling rows gives
        // them index 0.
        if (!index.count(k) && palette.size() < 256) {
          index[k] = int(palette.size());
          palette.push_back({c.r, c.g, c.b});
        }
      }
  }
  png_set_IHDR(png, info, w, h, colour_type == 3 ? 8 : depth, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == 3) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  // The 16-bit samples below are stored in host order, but PNG wants the high byte first. This
  // makes libpng swap each pair on a little-endian host.
  if (depth == 16) png_set_swap(png);
  int channels = colour_type == 0 ? 1 : colour_type == 2 ? 3 : colour_type == 3 ? 1 : colour_type == 4 ? 2 : 4;
  int bytes = depth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(std::size_t(w) * channels * bytes));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba c = px(x, y);
      std::uint8_t vals[4];
      int n = 0;
      switch (colour_type) {
        case 0: vals[n++] = c.r; break;
        case 2: vals[n++] = c.r; vals[n++] = c.g; vals[n++] = c.b; break;
        case 3: vals[n++] = std::uint8_t(index[c.r | c.g << 8 | c.b << 16]); break;
        case 4: vals[n++] = c.r; vals[n++] = c.a; break;
        default: vals[n++] = c.r; vals[n++] = c.g; vals[n++] = c.b; vals[n++] = c.a;
      }
      for (int k = 0; k < n; ++k) {
        std::size_t at = (std::size_t(x) * channels + k) * bytes;
        if (bytes == 2) {
          // Multiplying by 257 repeats the byte in both halves, so the full range is kept: 128
          // becomes 0x8080 and 255 becomes 0xFFFF.
          std::uint16_t v = std::uint16_t(vals[k] * 257);
          std::memcpy(&rows[y][at], &v, 2);
        } else {
          rows[y][at] = vals[k];
        }
      }
    }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  // Takes the whole picture at once because libpng then runs the Adam7 passes itself when
  // interlacing is on.
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(int w, int h, const PixelFn& px, bool grey, int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = unsigned(w);
  c.image_height = unsigned(h);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so it has to be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  while (c.next_scanline < c.image_height) {
    int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      Rgba p = px(x, y);
      if (grey) row[x] = p.r;
      else { row[x * 3] = p.r; row[x * 3 + 1] = p.g; row[x * 3 + 2] = p.b; }
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  // mem and size are final only after jpeg_finish_compress. The library leaves the buffer to the
  // caller, hence the free below.
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

namespace {
int GifWrite(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

Bytes Gif(int w, int h, const std::vector<Rgba>& palette, const std::function<int(int, int)>& index_of,
          int transparent, bool interlaced) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, GifWrite, &err);
  // giflib accepts only colour maps whose size is a power of two. Five colours give n = 8, and the
  // three spare entries stay black.
  int n = 2;
  while (n < int(palette.size())) n *= 2;
  std::vector<GifColorType> cols(n);
  for (std::size_t i = 0; i < palette.size(); ++i) cols[i] = {palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = GifMakeMapObject(n, cols.data());
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 8, 0, map);
  if (transparent >= 0) {
    // Graphic control block: the low bit of the first byte turns transparency on, the next two are
    // a zero delay, the last is the transparent index. It must precede the image it applies to.
    GifByteType ext[4] = {1, 0, 0, GifByteType(transparent)};
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(g, 0, 0, w, h, interlaced, nullptr);
  std::vector<GifPixelType> line(w);
  auto put = [&](int y) {
    for (int x = 0; x < w; ++x) line[x] = GifPixelType(index_of(x, y));
    EGifPutLine(g, line.data(), w);
  };
  if (interlaced) {
    // giflib writes lines in the order given, so the four GIF passes are made here. For h = 10 the
    // rows go 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < h; y += step[p]) put(y);
  } else {
    for (int y = 0; y < h; ++y) put(y);
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

namespace {
void Put16(Bytes& b, std::size_t at, unsigned v) { b[at] = std::uint8_t(v); b[at + 1] = std::uint8_t(v >> 8); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(v >> (8 * k));
}
}  // namespace

Bytes Bmp(int w, int h, int bpp, const PixelFn& px, bool top_down) {
  // Rows are padded to a multiple of four bytes: w = 3 at 24 bpp is 72 bits, giving 12 bytes for 9
  // of pixels.
  std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
  // Pixels start after the 14-byte file header, the 40-byte info header and either three colour
  // masks or 256 four-byte palette entries: 54, 66 or 1078 bytes in.
  std::size_t header = 14 + 40 + (bpp == 16 ? 12 : 0) + (bpp == 8 ? 1024 : 0);
  Bytes b(header + stride * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, std::uint32_t(b.size()));
  Put32(b, 10, std::uint32_t(header));
  Put32(b, 14, 40);
  Put32(b, 18, std::uint32_t(w));
  // A negative height marks rows stored from the top down; the row offset below must agree with
  // it.
  Put32(b, 22, std::uint32_t(top_down ? -h : h));
  Put16(b, 26, 1);
  Put16(b, 28, unsigned(bpp));
  Put32(b, 30, bpp == 16 ? 3 : 0);
  if (bpp == 16) { Put32(b, 54, 0xF800); Put32(b, 58, 0x07E0); Put32(b, 62, 0x001F); }
  if (bpp == 8)
    for (int i = 0; i < 256; ++i) { b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = std::uint8_t(i); }
  for (int y = 0; y < h; ++y) {
    std::size_t row = header + stride * std::size_t(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      Rgba c = px(x, y);
      switch (bpp) {
        case 8: b[row + x] = c.r; break;
        // Keeps the top 5, 6 and 5 bits, matching the masks above: (200, 100, 50) becomes 25, 25,
        // 6, packed as 0xCB26.
        case 16: Put16(b, row + x * 2, unsigned(c.r >> 3) << 11 | unsigned(c.g >> 2) << 5 | unsigned(c.b >> 3)); break;
        case 24: b[row + x * 3] = c.b; b[row + x * 3 + 1] = c.g; b[row + x * 3 + 2] = c.r; break;
        default: b[row + x * 4] = c.b; b[row + x * 4 + 1] = c.g; b[row + x * 4 + 2] = c.r; b[row + x * 4 + 3] = 0;
      }
    }
  }
  return b;
}

}  // namespace testpic
