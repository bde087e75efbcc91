// PNG pictures through libpng, decoded to 8-bit RGBA and painted over a 32-bit
// bitmap by the picture's own kind of transparency.
#include "pictures/Png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/Error.h"
#include "platform/Os.h"

namespace velmora {

namespace {

// Pictures of the show are a few hundred pixels wide; this keeps a damaged
// header from asking for gigabytes.
constexpr png_uint_32 MaxSide = 8192;
// A picture file of the show is a few kilobytes; this is far above any real one.
constexpr uint64_t MaxPictureFileBytes = 64u << 20;

enum class TTransparency { None, ColourKey, AlphaChannel, PaletteAlpha };

// Shared with libpng's callbacks. libpng leaves a failing call by longjmp, so
// everything it can jump over is plain data.
struct TPngContext {
  const std::string* Data = nullptr;  // the whole file
  size_t At = 0;                      // the next byte to read
  char Message[256] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings (unknown chunks, ancillary CRC errors) do not stop the picture.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep data, size_t length) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  if (length > context->Data->size() - context->At) png_error(png, "unexpected end of file");
  std::memcpy(data, context->Data->data() + context->At, length);
  context->At += length;
}

// Owns libpng's read and info structures.
struct TPngReader {
  png_structp Png = nullptr;
  png_infop Info = nullptr;

  explicit TPngReader(TPngContext& context) {
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    if (Png) Info = png_create_info_struct(Png);
  }
  ~TPngReader() {
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;
};

struct THeader {
  png_uint_32 Width = 0, Height = 0;
  size_t RowBytes = 0;
  TTransparency Kind = TTransparency::None;
  TColor32 Key = 0;  // the colour key as an opaque colour, for ColourKey
};

// A sample of `depth` bits as 8 bits, the way the decoder reduces or expands it:
// 16-bit samples scaled with rounding, low-depth grey levels by bit replication.
uint8_t SampleTo8(uint32_t v, int depth) {
  if (depth == 16) return uint8_t((std::min<uint32_t>(v, 65535) * 255 + 32895) >> 16);
  if (depth < 8) return uint8_t(std::min<uint32_t>(v * 255 / ((1u << depth) - 1), 255));
  return uint8_t(std::min<uint32_t>(v, 255));
}

// Reads the header and sets up the decoding to 8-bit RGBA rows. libpng may
// longjmp back to here: this function holds only plain locals.
bool ReadHeader(png_structp png, png_infop info, THeader& header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, MaxSide, MaxSide);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  if (colourType & PNG_COLOR_MASK_ALPHA) {
    header.Kind = TTransparency::AlphaChannel;
  } else if (hasTrns && colourType == PNG_COLOR_TYPE_PALETTE) {
    header.Kind = TTransparency::PaletteAlpha;
  } else if (hasTrns) {
    header.Kind = TTransparency::ColourKey;
    png_color_16p key = nullptr;
    png_get_tRNS(png, info, nullptr, nullptr, &key);
    if (grey) {
      const uint8_t level = SampleTo8(key->gray, depth);
      header.Key = Color32(level, level, level);
    } else {
      header.Key = Color32(SampleTo8(key->red, depth), SampleTo8(key->green, depth), SampleTo8(key->blue, depth));
    }
  }

  // Every picture becomes R, G, B, A bytes; tRNS (key or palette entries)
  // becomes the alpha byte, compared at the full sample depth.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (grey && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (grey) png_set_gray_to_rgb(png);
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8)
    png_error(png, "unsupported pixel format");
  header.Width = width;
  header.Height = height;
  header.RowBytes = png_get_rowbytes(png, info);
  if (header.RowBytes != size_t(width) * 4) png_error(png, "unexpected row size");
  return true;
}

// Decodes the rows and the chunks after them. libpng may longjmp back to here.
bool ReadPixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

// Paints the decoded RGBA picture over the bitmap and sets the alpha bytes.
void Paint(TBitmap32& bitmap, const THeader& header, const std::vector<png_byte>& rgba, bool& alphaUsed) {
  const int32_t width = int32_t(header.Width), height = int32_t(header.Height);
  if (bitmap.Width() != width || bitmap.Height() != height) bitmap.SetSize(width, height);
  TColor32* dst = bitmap.Bits();
  const png_byte* src = rgba.data();
  const size_t count = size_t(width) * size_t(height);

  switch (header.Kind) {
    case TTransparency::None:
      for (size_t i = 0; i < count; ++i, src += 4) dst[i] = Color32(src[0], src[1], src[2]);
      alphaUsed = false;
      break;

    case TTransparency::ColourKey: {
      // Key pixels leave the bitmap's colour; then whatever now equals the key
      // becomes transparent, old content included.
      for (size_t i = 0; i < count; ++i, src += 4)
        dst[i] = src[3] == 0 ? (dst[i] | 0xFF000000u) : Color32(src[0], src[1], src[2]);
      const TColor32 key = header.Key | 0xFF000000u;
      for (size_t i = 0; i < count; ++i)
        if (dst[i] == key) dst[i] = key & 0x00FFFFFFu;
      alphaUsed = true;
      break;
    }

    case TTransparency::AlphaChannel:
    case TTransparency::PaletteAlpha: {
      const bool keepAlpha = header.Kind == TTransparency::AlphaChannel;
      for (size_t i = 0; i < count; ++i, src += 4) {
        const uint32_t a = src[3], back = 255 - a;
        const TColor32 d = dst[i];
        const uint32_t r = (src[0] * a + back * RedComponent(d) + 255) >> 8;
        const uint32_t g = (src[1] * a + back * GreenComponent(d) + 255) >> 8;
        const uint32_t b = (src[2] * a + back * BlueComponent(d) + 255) >> 8;
        dst[i] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), keepAlpha ? uint8_t(a) : uint8_t(255));
      }
      if (keepAlpha) alphaUsed = true;
      break;
    }
  }
}

}  // namespace

bool LoadPNGIntoBitmap32(TBitmap32& bitmap, const std::string& fileName, bool& alphaUsed) try {
  const os::TFileContents file = os::ReadDataFile(fileName, MaxPictureFileBytes);
  switch (file.Status) {
    case os::TReadStatus::Ok: break;
    case os::TReadStatus::NotFound: return false;
    case os::TReadStatus::Folder: throw TDataError(fileName, 0, "cannot read the picture: it is a folder");
    case os::TReadStatus::TooLarge:
      throw TDataError(fileName, 0, os::ReadFailureText(file, MaxPictureFileBytes, "a picture"));
    case os::TReadStatus::ReadFailed: throw TDataError(fileName, 0, "cannot read the picture: " + file.Reason);
    default:
      throw TDataError(fileName, 0, "cannot open the picture: " + os::ReadFailureText(file, MaxPictureFileBytes, {}));
  }

  png_byte signature[8];
  if (file.Data.size() < sizeof signature) throw TDataError(fileName, 0, "not a PNG picture (no PNG signature)");
  std::memcpy(signature, file.Data.data(), sizeof signature);
  if (png_sig_cmp(signature, 0, sizeof signature) != 0)
    throw TDataError(fileName, 0, "not a PNG picture (no PNG signature)");

  // The size, from the header chunk that must come first, before the decoder
  // sees it: a picture over the limit is named as such.
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.Data.data());
  if (file.Data.size() >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
    auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    const uint32_t width = be32(bytes + 16), height = be32(bytes + 20);
    if (width > MaxSide || height > MaxSide)
      throw TDataError(fileName, 0,
                       "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                           ", larger than " + std::to_string(MaxSide) + " x " + std::to_string(MaxSide));
  }

  TPngContext context;
  context.Data = &file.Data;
  context.At = sizeof signature;
  TPngReader reader(context);
  if (!reader.Png || !reader.Info) throw TDataError(fileName, 0, "out of memory for the PNG decoder");
  png_set_read_fn(reader.Png, &context, OnPngRead);

  THeader header;
  if (!ReadHeader(reader.Png, reader.Info, header))
    throw TDataError(fileName, 0, std::string("not a valid PNG picture: ") + context.Message);

  std::vector<png_byte> rgba(header.RowBytes * header.Height);
  std::vector<png_bytep> rows(header.Height);
  for (png_uint_32 y = 0; y < header.Height; ++y) rows[y] = rgba.data() + y * header.RowBytes;
  if (!ReadPixels(reader.Png, rows.data()))
    throw TDataError(fileName, 0, std::string("not a valid PNG picture: ") + context.Message);

  Paint(bitmap, header, rgba, alphaUsed);
  return true;
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(fileName);
}

}  // namespace velmora
