/*
 * Turns encoded PNG, JPEG, GIF and BMP data into cairo ARGB32 bitmaps with premultiplied alpha.
 * DecodePicture picks the decoder by the first bytes of the data and answers an empty Bitmap when
 * the format is not wanted or the data cannot be decoded. File loads read the whole file first,
 * then look in a shared, mutex-guarded cache that compares the encoded bytes before its pixels are
 * used again. Decoders check the picture's size before they allocate pixels. libpng and libjpeg
 * report errors by longjmp, so their state lives in job structs owned by the function outside the
 * jump.
 */
#include "platform/gfx/decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace gfx {

namespace {

// The 64-bit parameters let callers pass unsigned header fields and sums without wrapping. The
// area is multiplied only after both sides have passed their limit.
bool DimsOk(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxArea;
}

// Cairo expects colours already multiplied by alpha. The shifts divide by 255 with rounding: v =
// 200 and a = 128 give t = 25728, then (25728 + 100) >> 8 = 100, where 200 * 128 / 255 is 100.4.
std::uint32_t Premul(unsigned r, unsigned g, unsigned b, unsigned a) {
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  if (a == 0) return 0;
  auto mul = [a](unsigned v) { unsigned t = v * a + 128; return (t + (t >> 8)) >> 8; };
  return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

// The stride counts bytes, so it is added before the cast to 32-bit pixels.
std::uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                          std::size_t(y) * cairo_image_surface_get_stride(s));
}

// ---- PNG ----

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// pos never passes size, so the subtraction cannot wrap. png_error does not return: it ends in
// PngError's jump, and the copy below runs only when all n bytes are there.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "truncated");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// libpng requires that an error handler never returns. The jump lands at the setjmp in
// DecodePngInto.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Everything the decode allocates is held here and not in locals of DecodePngInto, because a
// longjmp would skip their destructors and could leave changed locals with indeterminate values.
struct PngJob {
  PngSource src;
  png_structp png = nullptr;
  png_infop info = nullptr;
  cairo_surface_t* surface = nullptr;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> pixels;
};

bool DecodePngInto(PngJob* job) {
  // A libpng error anywhere below comes back here a second time with a nonzero value. DecodePng
  // then releases what the job holds.
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_user_limits(job->png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(job->png, kMaxEncodedBytes);
  png_set_read_fn(job->png, &job->src, PngRead);
  png_read_info(job->png, job->info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ctype = 0, interlace = 0;
  png_get_IHDR(job->png, job->info, &w, &h, &depth, &ctype, &interlace, nullptr, nullptr);
  if (!DimsOk(w, h)) return false;
  // From here to the filler, the transformations bring every colour type to four bytes per pixel
  // in the order R, G, B, A. They must be set before png_read_update_info, which works out the
  // resulting row size.
  if (ctype == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job->png);
  if (ctype == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(job->png);
  if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(job->png);
  if (depth == 16) png_set_strip_16(job->png);
  if (ctype == PNG_COLOR_TYPE_GRAY || ctype == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(job->png);
  // Adds an opaque fourth byte to pictures without alpha; those that have an alpha channel by now
  // keep their own.
  png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  // The row pointers below are spaced w * 4 bytes apart, so any other row size would make libpng
  // write across rows and past the buffer.
  if (png_get_rowbytes(job->png, job->info) != std::size_t(w) * 4) return false;
  job->pixels.resize(std::size_t(w) * h * 4);
  job->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) job->rows[y] = job->pixels.data() + std::size_t(y) * w * 4;
  png_read_image(job->png, job->rows.data());
  // The end chunk is not needed: a picture whose IEND is missing is still whole.
  job->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) return false;
  for (png_uint_32 y = 0; y < h; ++y) {
    const std::uint8_t* s = job->rows[y];
    std::uint32_t* d = Row(job->surface, int(y));
    for (png_uint_32 x = 0; x < w; ++x, s += 4) d[x] = Premul(s[0], s[1], s[2], s[3]);
  }
  // Cairo must be told when pixels were written directly into a surface's memory, or it may go on
  // using older contents.
  cairo_surface_mark_dirty(job->surface);
  return true;
}

Bitmap DecodePng(const std::uint8_t* data, std::size_t size) {
  PngJob job;
  job.src = {data, size, 0};
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!job.png) return {};
  job.info = png_create_info_struct(job.png);
  bool ok = job.info && DecodePngInto(&job);
  png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  // The surface goes to the Bitmap before ok is tested, so one left behind by a failed decode
  // takes the same way as a finished one.
  Bitmap out(job.surface);
  if (!ok) return {};
  return out;
}

// ---- JPEG ----

struct JpegErr {
  // Must stay the first member: JpegErrorExit gets a pointer to pub and casts it to the whole
  // struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return either. The jump goes to whichever setjmp filled the buffer
// last: DecodeJpeg's during set-up, DecodeJpegInto's while decoding.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
void JpegMessage(j_common_ptr, int) {}

struct JpegSrc {
  // First member for the same reason as in JpegErr: the callbacks cast cinfo->src back to JpegSrc.
  jpeg_source_mgr pub;
  const std::uint8_t* data;
  std::size_t size;
  bool truncated;
};

const JOCTET kEoi[2] = {0xFF, JPEG_EOI};

void JpegInit(j_decompress_ptr) {}
// Supplies an artificial end marker and returns TRUE, so libjpeg finishes in an orderly way
// instead of suspending. The truncated flag is what later makes the decode fail.
boolean JpegFill(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<JpegSrc*>(cinfo->src);
  // The whole input was handed over at once: asking for more means the data ended early.
  src->truncated = true;
  src->pub.next_input_byte = kEoi;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}
void JpegSkip(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<JpegSrc*>(cinfo->src);
  if (n <= 0) return;
  // A skip beyond the data counts as an early end. A skip of exactly the remaining bytes is
  // allowed and leaves the buffer empty, so only a further read sets the flag.
  if (std::size_t(n) > src->pub.bytes_in_buffer) {
    JpegFill(cinfo);
    return;
  }
  src->pub.next_input_byte += n;
  src->pub.bytes_in_buffer -= std::size_t(n);
}
void JpegTerm(j_decompress_ptr) {}

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  JpegSrc src;
  cairo_surface_t* surface = nullptr;
  std::vector<std::uint8_t> row;
  int min_w = 0, min_h = 0;
};

bool DecodeJpegInto(JpegJob* job) {
  // Replaces the jump target set in DecodeJpeg, so a decoding error returns false here and the
  // caller cleans up along its normal path.
  if (setjmp(job->err.jump)) return false;
  jpeg_read_header(&job->cinfo, TRUE);
  jpeg_decompress_struct& c = job->cinfo;
  if (!DimsOk(c.image_width, c.image_height)) return false;
  // libjpeg can turn YCCK into CMYK but not into RGB, so both kinds are fetched as CMYK and
  // converted below. For the rest, BGRA with alpha 255 is cairo's pixel layout on a little-endian
  // machine, and rows are decoded straight into the surface.
  bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (job->min_w > 0 && job->min_h > 0) {
    // Looks for the strongest reduction that still covers the wanted size. For 1600 x 1200 with a
    // minimum of 300 x 200, 1/8 gives 200 x 150, which is too small, and 1/4 gives 400 x 300, so
    // denom is 4. A picture smaller than the minimum ends at 1, its full size.
    unsigned denom = 8;
    while (denom > 1 && ((c.image_width + denom - 1) / denom < unsigned(job->min_w) ||
                         (c.image_height + denom - 1) / denom < unsigned(job->min_h)))
      denom /= 2;
    c.scale_num = 1;
    c.scale_denom = denom;
    // A thumbnail is made from this: the fast paths of the decoder are good enough.
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    c.do_block_smoothing = FALSE;
  }
  jpeg_start_decompress(&c);
  int w = int(c.output_width), h = int(c.output_height);
  if (!DimsOk(w, h) || c.output_components != 4) return false;
  job->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) return false;
  if (cmyk) job->row.resize(std::size_t(w) * 4);
  while (c.output_scanline < c.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    int y = int(c.output_scanline);
    JSAMPROW rp = cmyk ? job->row.data() : reinterpret_cast<JSAMPROW>(Row(job->surface, y));
    if (jpeg_read_scanlines(&c, &rp, 1) != 1) return false;
    if (cmyk) {
      // Adobe writes CMYK inverted; what libjpeg hands back is then the "amount of white".
      std::uint32_t* d = Row(job->surface, y);
      const std::uint8_t* s = job->row.data();
      for (int x = 0; x < w; ++x, s += 4) {
        unsigned k = s[3];
        // k = 255 leaves the colour as it is and k = 0 gives black; a value of 200 with k = 128
        // becomes 200 * 128 / 255 = 100.
        d[x] = 0xFF000000u | (s[0] * k / 255) << 16 | (s[1] * k / 255) << 8 | (s[2] * k / 255);
      }
    }
    // After the artificial end marker libjpeg would fill the remaining rows with made-up pixels,
    // so a picture cut short is refused as soon as that is noticed.
    if (job->src.truncated) return false;
  }
  jpeg_finish_decompress(&c);
  // Finishing reads on to the end marker and can itself run out of data. Unlike a PNG without its
  // end chunk, a JPEG without its end marker is therefore refused.
  if (job->src.truncated) return false;
  cairo_surface_mark_dirty(job->surface);
  return true;
}

Bitmap DecodeJpeg(const std::uint8_t* data, std::size_t size, const DecodeOptions& opt) {
  auto job = std::make_unique<JpegJob>();
  // The error handlers must be in place before jpeg_create_decompress, which can already report an
  // error.
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = JpegErrorExit;
  job->err.pub.emit_message = JpegMessage;
  job->min_w = opt.min_width;
  job->min_h = opt.min_height;
  // Covers the set-up up to the call of DecodeJpegInto, which sets its own target.
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(&job->cinfo);
    return {};
  }
  jpeg_create_decompress(&job->cinfo);
  job->src.pub.init_source = JpegInit;
  job->src.pub.fill_input_buffer = JpegFill;
  job->src.pub.skip_input_data = JpegSkip;
  job->src.pub.resync_to_restart = jpeg_resync_to_restart;
  job->src.pub.term_source = JpegTerm;
  job->src.pub.next_input_byte = data;
  job->src.pub.bytes_in_buffer = size;
  job->src.data = data;
  job->src.size = size;
  job->src.truncated = false;
  job->cinfo.src = &job->src.pub;
  bool ok = DecodeJpegInto(job.get());
  jpeg_destroy_decompress(&job->cinfo);
  Bitmap out(job->surface);
  if (!ok) return {};
  return out;
}

// ---- GIF (first frame) ----

struct GifSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Returns fewer bytes than asked for at the end of the data, which giflib takes as a read error.
int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  std::size_t left = src->size - src->pos;
  std::size_t k = n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), left);
  std::memcpy(out, src->data + src->pos, k);
  src->pos += k;
  return int(k);
}

// Closes the decoder on each of DecodeGif's many early returns.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int e = 0;
    if (gif) DGifCloseFile(gif, &e);
  }
};

Bitmap DecodeGif(const std::uint8_t* data, std::size_t size) {
  GifSource src{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, GifRead, &err);
  if (!gif) return {};
  GifCloser closer{gif};
  // -1 matches no pixel, as palette indexes are never negative.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return {};
    if (type == TERMINATE_RECORD_TYPE) return {};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return {};
      // ext[0] is the block's length, bit 0 of ext[1] says that a transparent colour is given, and
      // ext[4] is its index. The block stands before the image it applies to, so the value is
      // known when the rows are drawn.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be read to the end, or the next record type would be taken
      // from the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return {};
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return {};
    const GifImageDesc& d = gif->Image;
    std::int64_t fw = d.Width, fh = d.Height;
    // The canvas grows when the frame reaches beyond the logical screen: a screen 100 wide with a
    // frame 90 wide at Left 20 gives 110. This keeps put_row's writes inside the bitmap.
    std::int64_t cw = std::max<std::int64_t>(gif->SWidth, d.Left + fw);
    std::int64_t ch = std::max<std::int64_t>(gif->SHeight, d.Top + fh);
    if (!DimsOk(fw, fh) || !DimsOk(cw, ch)) return {};
    // A frame's own colour table takes precedence over the global one.
    ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return {};
    Bitmap out = NewBitmap(int(cw), int(ch), 0);
    if (!out) return {};
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    auto put_row = [&](int fy) {
      std::uint32_t* dst = Row(out.surface, int(d.Top) + fy) + d.Left;
      for (int x = 0; x < int(fw); ++x) {
        int idx = line[std::size_t(x)];
        // Transparent pixels and indexes beyond the colour table are skipped and keep what
        // NewBitmap put there.
        if (idx == transparent || idx >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[idx];
        dst[x] = Premul(c.Red, c.Green, c.Blue, 255);
      }
    };
    if (d.Interlace) {
      // Interlaced rows are stored in four passes. With a height of 10 they arrive as 0, 8, then
      // 4, then 2, 6, then 1, 3, 5, 7, 9.
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < int(fh); y += step[pass]) {
          if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return {};
          put_row(y);
        }
    } else {
      for (int y = 0; y < int(fh); ++y) {
        if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return {};
        put_row(y);
      }
    }
    cairo_surface_mark_dirty(out.surface);
    return out;
  }
}

// ---- BMP ----

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

// Extracts a channel through a bit mask, scaled to 0..255.
struct MaskChannel {
  int shift = 0;
  int bits = 0;
  std::uint32_t mask = 0;
  // Finds the lowest set bit and the length of the run above it: 0x7C00 gives shift 10 and bits 5.
  // A zero mask leaves bits at 0, and the early return is needed because the first loop would
  // never end.
  explicit MaskChannel(std::uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!(m & 1)) { m >>= 1; ++shift; }
    while (m & 1) { m >>= 1; ++bits; }
  }
  unsigned Get(std::uint32_t v) const {
    if (!bits) return 0;
    std::uint32_t x = (v & mask) >> shift;
    std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Scales with rounding, in 64 bits because a wide channel times 255 does not fit 32. For a
    // 5-bit channel 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255.
    return unsigned((std::uint64_t(x) * 255 + max / 2) / max);
  }
};

Bitmap DecodeBmp(const std::uint8_t* data, std::size_t size) {
  // The 14-byte file header and the shortest info header, 12 bytes, must be there before any field
  // is read.
  if (size < 14 + 12) return {};
  std::uint32_t pixel_offset = Le32(data + 10);
  const std::uint8_t* h = data + 14;
  std::uint32_t hsize = Le32(h);
  std::int64_t w, ht;
  unsigned bpp, compression = 0, colours_used = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::size_t palette_entry = 4;
  // The old short header has 16-bit sizes and three-byte palette entries without a filler byte.
  if (hsize == 12) {
    w = Le16(h + 4);
    ht = std::int16_t(Le16(h + 6));
    bpp = Le16(h + 10);
    palette_entry = 3;
  } else if (hsize >= 40 && hsize <= 124 && 14 + std::size_t(hsize) <= size) {
    w = std::int32_t(Le32(h + 4));
    ht = std::int32_t(Le32(h + 8));
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    colours_used = Le32(h + 32);
    // Longer headers carry the masks inside themselves; the 40-byte one has them after it, which
    // is handled below.
    if (hsize >= 52) { masks[0] = Le32(h + 40); masks[1] = Le32(h + 44); masks[2] = Le32(h + 48); }
    if (hsize >= 56) masks[3] = Le32(h + 52);
  } else {
    return {};
  }
  // A negative height means the rows are stored from the top down. Since ht is 64 bits wide, even
  // the smallest 32-bit value can be negated.
  bool top_down = ht < 0;
  if (top_down) ht = -ht;
  if (!DimsOk(w, ht)) return {};
  std::size_t palette_at = 14 + hsize;
  if (compression == 3 && hsize == 40) {  // masks follow the short header
    if (palette_at + 12 > size) return {};
    masks[0] = Le32(data + palette_at);
    masks[1] = Le32(data + palette_at + 4);
    masks[2] = Le32(data + palette_at + 8);
    palette_at += 12;
  }
  if (compression != 0 && compression != 3) return {};  // RLE and embedded JPEG/PNG: not supported
  if (compression == 3 && bpp != 16 && bpp != 32) return {};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};
  std::vector<std::uint32_t> palette;
  if (bpp <= 8) {
    // A count of 0 stands for the full palette, such as 16 colours at 4 bits.
    std::size_t n = colours_used ? colours_used : (1u << bpp);
    if (n > 256) return {};
    if (palette_at + n * palette_entry > size) return {};
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = data + palette_at + i * palette_entry;
      palette.push_back(0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
    }
  }
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  std::uint64_t stride = ((std::uint64_t(w) * bpp + 31) / 32) * 4;
  // The offset is tested first so that the subtraction cannot wrap. Once this passes, every row
  // read in the loop lies within the data.
  if (pixel_offset > size || stride * std::uint64_t(ht) > size - pixel_offset) return {};
  MaskChannel mr, mg, mb, ma;
  bool use_alpha = false;
  if (compression == 3) {
    mr = MaskChannel(masks[0]);
    mg = MaskChannel(masks[1]);
    mb = MaskChannel(masks[2]);
    ma = MaskChannel(masks[3]);
    // Without an alpha mask ma.Get would answer 0 and make the whole picture transparent, so such
    // pictures are treated as opaque.
    use_alpha = masks[3] != 0;
  } else if (bpp == 16) {
    // Uncompressed 16-bit pixels hold five bits per channel.
    mr = MaskChannel(0x7C00); mg = MaskChannel(0x03E0); mb = MaskChannel(0x001F);
  }
  Bitmap out = NewBitmap(int(w), int(ht), 0);
  if (!out) return {};
  for (std::int64_t y = 0; y < ht; ++y) {
    // Bottom-up files are flipped here: with 3 rows, output row 0 reads stored row 2.
    const std::uint8_t* src = data + pixel_offset + stride * std::uint64_t(top_down ? y : ht - 1 - y);
    std::uint32_t* dst = Row(out.surface, int(y));
    for (std::int64_t x = 0; x < w; ++x) {
      std::uint32_t px;
      switch (bpp) {
        case 1: case 4: case 8: {
          unsigned per = 8 / bpp;
          unsigned byte = src[x / per];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift
          // 4 and x = 3 reads the same byte with shift 0.
          unsigned shift = 8 - bpp * (unsigned(x % per) + 1);
          unsigned idx = (byte >> shift) & ((1u << bpp) - 1);
          // A file may declare fewer colours than its pixels can name; indexes beyond them become
          // opaque black.
          px = idx < palette.size() ? palette[idx] : 0xFF000000u;
          break;
        }
        case 16: {
          std::uint32_t v = Le16(src + x * 2);
          px = Premul(mr.Get(v), mg.Get(v), mb.Get(v), use_alpha ? ma.Get(v) : 255);
          break;
        }
        case 24:
          px = 0xFF000000u | std::uint32_t(src[x * 3 + 2]) << 16 | std::uint32_t(src[x * 3 + 1]) << 8 | src[x * 3];
          break;
        default: {
          std::uint32_t v = Le32(src + x * 4);
          if (compression == 3)
            px = Premul(mr.Get(v), mg.Get(v), mb.Get(v), use_alpha ? ma.Get(v) : 255);
          else  // the fourth byte of plain 32-bit pictures is unused and often 0
            px = 0xFF000000u | (v & 0xFFFFFF);
        }
      }
      dst[x] = px;
    }
  }
  cairo_surface_mark_dirty(out.surface);
  return out;
}

}  // namespace

// Goes by the leading bytes alone, not by a file name. Each length is tested before the bytes are
// compared, so short data yields Unknown.
PictureFormat SniffFormat(const std::uint8_t* d, std::size_t n) {
  if (!d) return PictureFormat::Unknown;
  static const std::uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n >= 8 && std::memcmp(d, png_sig, 8) == 0) return PictureFormat::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return PictureFormat::Jpeg;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    return PictureFormat::Gif;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return PictureFormat::Bmp;
  return PictureFormat::Unknown;
}

int PngAlphaFlag(const std::uint8_t* d, std::size_t n) {
  if (!d || n < 26) return 0;
  if (std::memcmp(d + 1, "PNG\r\n", 5) != 0) return 0;
  // Byte 25 is the colour type in the header chunk, after the 8-byte signature, chunk length and
  // type, width, height and depth. Bit 4 is set for grey with alpha (4) and RGB with alpha (6); a
  // palette picture (3) gives 0 even if it has a transparency chunk.
  return (d[25] & 4) ? 1 : 0;
}

Bitmap DecodePicture(const std::uint8_t* data, std::size_t size, const DecodeOptions& opt) {
  if (!data || size == 0 || size > kMaxEncodedBytes) return {};
  PictureFormat f = SniffFormat(data, size);
  // Indexed by the PictureFormat value, so the entries must keep the order of that enum. The 0 for
  // Unknown fails the test whatever formats are asked for.
  static const unsigned kFlag[] = {0, kPng, kJpeg, kGif, kBmp};
  if (!(opt.formats & kFlag[int(f)])) return {};
  switch (f) {
    case PictureFormat::Png: return DecodePng(data, size);
    case PictureFormat::Jpeg: return DecodeJpeg(data, size, opt);
    case PictureFormat::Gif: return DecodeGif(data, size);
    case PictureFormat::Bmp: return DecodeBmp(data, size);
    default: return {};
  }
}

namespace {

// Skins name the same small pictures again and again (each skin load and change, a name
// without a number ten times): their decoded pixels are kept with the bytes they came from,
// and a file that still holds those bytes is not decoded again. Time stamps could not tell a
// file written twice within one clock tick. Large pictures are decoded each time, and the
// whole stays within a few megabytes.
constexpr std::size_t kCachedPictureBytes = 256u << 10;
// Room for at least 32 entries of the largest size kept.
constexpr std::size_t kPictureCacheBytes = 8u << 20;

struct CachedPicture {
  std::vector<std::uint8_t> encoded;
  Bitmap pixels;
  // Size of the pixels and the encoded bytes together, as added to the cache's total.
  std::size_t bytes = 0;
  // Clock value of the last use; the smallest one is dropped first.
  std::uint64_t used = 0;
};

// The lock guards all the other fields. bytes must stay equal to the sum over the entries, so each
// insertion and removal adjusts it.
struct PictureCache {
  std::mutex lock;
  std::unordered_map<std::string, CachedPicture> pictures;
  std::size_t bytes = 0;
  std::uint64_t clock = 0;
};

PictureCache& Pictures() {
  static PictureCache cache;
  return cache;
}

// The cache and its callers each hold their own pixels, so drawing on a returned picture does not
// change the cached one.
Bitmap WholeCopy(cairo_surface_t* s) { return CopyBitmap(s, 0, 0, BitmapWidth(s), BitmapHeight(s)); }

// The same file decoded with other options may give another picture. Built in a buffer of
// the thread's own: a skin load asks for a hundred pictures.
const std::string& CacheKey(const std::string& path, const DecodeOptions& opt) {
  // The returned reference is good until the same thread asks for its next key.
  thread_local std::string key;
  char numbers[48];
  // Path a.png with option values 3, 64 and 48 gives the key a.png, a line feed, then 3 64 48. The
  // longest possible suffix is 36 characters, so the buffer holds it.
  const int n = std::snprintf(numbers, sizeof numbers, "\n%u %d %d", unsigned(opt.formats), int(opt.min_width),
                              int(opt.min_height));
  key.assign(path);
  key.append(numbers, n > 0 ? std::size_t(n) : 0);
  return key;
}

bool TakeCached(const std::string& key, const std::vector<std::uint8_t>& encoded, Bitmap& out) {
  PictureCache& c = Pictures();
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.pictures.find(key);
  // Other bytes under the same key mean that the file has changed. The stale entry stays until
  // KeepCached replaces it.
  if (it == c.pictures.end() || it->second.encoded != encoded) return false;
  out = WholeCopy(it->second.pixels.surface);
  it->second.used = ++c.clock;
  // A copy that failed counts as a miss, and the caller decodes the bytes again.
  return bool(out);
}

void KeepCached(const std::string& key, const std::vector<std::uint8_t>& encoded, cairo_surface_t* decoded) {
  const std::size_t bytes = std::size_t(BitmapPitch(decoded)) * std::size_t(BitmapHeight(decoded)) + encoded.size();
  if (bytes > kCachedPictureBytes) return;
  // The pixels are copied before the lock is taken, so other threads do not wait for it. If the
  // copy fails, the cache stays as it was.
  Bitmap copy = WholeCopy(decoded);
  if (!copy) return;
  PictureCache& c = Pictures();
  std::lock_guard<std::mutex> hold(c.lock);
  // The old entry must go first: emplace does not overwrite an existing key, and its bytes would
  // be counted twice.
  if (auto old = c.pictures.find(key); old != c.pictures.end()) {
    c.bytes -= old->second.bytes;
    c.pictures.erase(old);
  }
  // Drops the least recently used entries until the new one fits. A linear search is enough for a
  // cache this small, and the loop ends because one entry is far below the total limit.
  while (c.bytes + bytes > kPictureCacheBytes && !c.pictures.empty()) {
    auto oldest = c.pictures.begin();
    for (auto it = c.pictures.begin(); it != c.pictures.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    c.bytes -= oldest->second.bytes;
    c.pictures.erase(oldest);
  }
  c.bytes += bytes;
  c.pictures.emplace(key, CachedPicture{encoded, std::move(copy), bytes, ++c.clock});
}

}  // namespace

// The path serves only as part of the key; the pixels come from the bytes given. Failed decodes
// are not remembered, so they are tried again on each call.
Bitmap DecodeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, const DecodeOptions& opt) {
  const std::string& key = CacheKey(path, opt);
  Bitmap picture;
  if (TakeCached(key, bytes, picture)) return picture;
  picture = DecodePicture(bytes.data(), bytes.size(), opt);
  if (picture) KeepCached(key, bytes, picture.surface);
  return picture;
}

bool ReadEncodedFile(const std::string& path, std::vector<std::uint8_t>& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Straight into the result at the size the file has now, one byte over it to see its end
  // at once: a skin load reads a hundred small pictures, and a stream's buffer or a chunk on
  // the stack for each would cost more than the reading.
  struct stat st {};
  std::size_t want = 4096;
  // A file of 1000 bytes gets a buffer of 1001: the first read fills 1000, and the next, with one
  // byte of room, returns 0 without the buffer having to grow.
  if (::fstat(fd, &st) == 0 && st.st_size >= 0) want = std::min<std::size_t>(std::size_t(st.st_size), kMaxEncodedBytes) + 1;
  out.resize(want);
  std::size_t have = 0;
  bool ok = true;
  for (;;) {
    if (have == out.size()) {
      // The buffer may be one byte larger than the limit, so a full one of that size proves that
      // the file is too long.
      if (out.size() > kMaxEncodedBytes) {
        ok = false;
        break;
      }
      // Reached when the file grew after fstat or its reported size was too small.
      out.resize(std::min(out.size() * 2, kMaxEncodedBytes + 1));
    }
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    have += std::size_t(n);
  }
  ::close(fd);
  // Cuts off the unused tail, or empties the result after an error so that no partial file is
  // handed on.
  out.resize(ok ? have : 0);
  return ok;
}

Bitmap DecodePictureFile(const std::string& path, const DecodeOptions& opt) {
  std::vector<std::uint8_t> buf;
  if (!ReadEncodedFile(path, buf) || buf.empty()) return {};
  return DecodeFileBytes(path, buf, opt);
}

int LoadImage(int id, const std::string& path) { return AdoptImage(id, DecodePictureFile(path)); }

// Data from memory has no path to form a key with, so it is decoded on every call without the
// cache.
int CatchImage(int id, const std::uint8_t* data, std::size_t size) {
  return AdoptImage(id, DecodePicture(data, size));
}

}  // namespace gfx
