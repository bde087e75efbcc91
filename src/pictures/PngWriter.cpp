// PNG writing through libpng. libpng reports errors by longjmp, so the part
// that runs under setjmp holds only plain pointers and values.
#include "pictures/PngWriter.h"
#include "platform/Os.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace velmora {

namespace {

// libpng's own limit on a row's width, which we keep to as well.
constexpr int32_t MaxSide = 1000000;

// The error text sits in a fixed array owned by Encode's caller, so it can still be read after
// libpng jumps back out of Encode.
struct TPngError {
  char Text[256] = "";
};

// Copies libpng's message, or a fixed text when it is null, into the TPngError given to
// png_create_write_struct. It then jumps to the setjmp in Encode and never returns.
void OnPngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<TPngError*>(png_get_error_ptr(png));
  std::snprintf(e->Text, sizeof e->Text, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

// Warnings are ignored, and writing goes on.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng writes through the output file, which checks every write.
void OnPngWrite(png_structp png, png_bytep data, size_t bytes) {
  auto* out = static_cast<os::TOutputFile*>(png_get_io_ptr(png));
  // A failed write becomes a libpng error, so encoding stops at Encode's setjmp with the output
  // file's error text as the reason.
  if (!out->Write(data, bytes)) png_error(png, out->Error().c_str());
}

// Flush requests are ignored; the file is finished by Commit in SavePngRgb.
void OnPngFlush(png_structp) {}

// Encodes into an open file; `row` holds width * 3 bytes.
bool Encode(os::TOutputFile* f, const TColor32* pixels, int32_t width, int32_t height, png_bytep row, TPngError* err) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, err, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(err->Text, sizeof err->Text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(err->Text, sizeof err->Text, "out of memory");
    return false;
  }
  // Every libpng error lands here. The structs are freed and false is returned, with the reason
  // already in err.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, f, OnPngWrite, OnPngFlush);
  // Every picture is written as non-interlaced RGB at 8 bits per channel.
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    // The 64-bit product keeps y * width from overflowing, since each side may be up to 1000000.
    const TColor32* src = pixels + int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      row[x * 3 + 0] = RedComponent(src[x]);
      row[x * 3 + 1] = GreenComponent(src[x]);
      row[x * 3 + 2] = BlueComponent(src[x]);
    }
    // Each row is packed into the one buffer and written before the next, so only width * 3 bytes
    // are needed.
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool SavePngRgb(const std::string& path, const TColor32* pixels, int32_t width, int32_t height,
                std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The MaxSide bounds keep width * 3 in range. For example, a 0 x 10 request fails with the
  // reason ending "(0 x 10)".
  if (!pixels || width <= 0 || height <= 0 || width > MaxSide || height > MaxSide)
    return fail("no picture of a size PNG can hold (" + std::to_string(width) + " x " + std::to_string(height) + ")");
  std::vector<png_byte> row(size_t(width) * 3);
  os::TOutputFile f;
  if (!f.Open(path)) return fail("cannot create the file: " + f.Error());
  TPngError err;
  if (!Encode(&f, pixels, width, height, row.data(), &err)) {
    f.Discard();
    // When the file itself failed, its own reason is preferred over libpng's copy of it.
    return fail(std::string("cannot write the file: ") + (f.Failed() ? f.FailureText() : std::string(err.Text)));
  }
  // The file takes its place at the path only when Commit succeeds.
  if (!f.Commit()) return fail("cannot write the file: " + f.FailureText());
  return true;
}

}  // namespace velmora
