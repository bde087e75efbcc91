// Quoting bad text for error messages.
#include "base/Quote.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// Bytes in the UTF-8 sequence that starts at `at`, or 0 when none starts there
// (a stray continuation byte, an overlong or cut sequence, a surrogate).
size_t Utf8Length(std::string_view text, size_t at) {
  const uint8_t b = uint8_t(text[at]);
  size_t n;
  uint32_t min;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((b & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((b & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  if (at + n > text.size()) return 0;
  uint32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t c = uint8_t(text[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The text in single quotes, escaped; cut after `length` characters.
std::string Quoted(std::string_view text, size_t length) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(std::min(text.size(), length * 2) + 8);
  out += '\'';
  size_t shown = 0, at = 0;
  while (at < text.size()) {
    if (shown == length) {
      out += "...";
      break;
    }
    const uint8_t b = uint8_t(text[at]);
    const size_t n = Utf8Length(text, at);
    if (b == '\t') out += "\\t";
    else if (b == '\r') out += "\\r";
    else if (b == '\n') out += "\\n";
    else if (b < 0x20 || b == 0x7F || n == 0) out.append("\\x").append(1, Hex[b >> 4]).append(1, Hex[b & 15]);
    else out.append(text.substr(at, n));
    at += n == 0 ? 1 : n;
    ++shown;
  }
  out += '\'';
  return out;
}

}  // namespace

std::string QuoteText(std::string_view text) { return Quoted(text, QuoteLength); }

std::string PathText(std::string_view path) {
  for (size_t at = 0; at < path.size();) {
    const uint8_t b = uint8_t(path[at]);
    const size_t n = Utf8Length(path, at);
    if (b < 0x20 || b == 0x7F || n == 0) return Quoted(path, path.size());
    at += n;
  }
  return std::string(path);
}

}  // namespace velmora
