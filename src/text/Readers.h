// Small readers for the show's data files: a whole file into a byte string,
// then bytes, little-endian words and strings taken from it with a cursor.
//
// The cursor counts from 0 and is advanced by every read. No reader ever
// indexes outside the data: reads past the end give 0 (or stop early), so a
// file cut short reads as if it were padded with zero bytes.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The first maxBytes bytes of the file (all of it when maxBytes is negative).
// Both "/" and "\" separate folders. Empty when the path is empty, names no
// regular file, or the file cannot be opened; nothing is reported.
std::string ReadWholeFile(const std::string& path, int32_t maxBytes = -1);

// The byte at cursor (0..255), or 0 outside the data. Cursor += 1.
int32_t ReadByte(const std::string& data, int32_t& cursor);

// Little-endian word at cursor (0..65535), or 0 when fewer than two bytes of
// the data remain there. Cursor += 2.
int32_t ReadWord(const std::string& data, int32_t& cursor);

// Bytes from cursor up to an end set by count:
//   count >= 0  count bytes;
//   -1          up to, not including, the data's last byte;
//   -2          a length byte (ReadByte) then that many bytes;
//   -3          a length word (ReadWord) then that many bytes;
//   other < 0   nothing at all, cursor unchanged.
// A byte equal to terminator (0..255; -1 = none) ends the string early; the
// cursor then stands just past it and it is not part of the result. Reading
// also stops at the end of the data; a cursor outside the data reads nothing.
std::string ReadString(const std::string& data, int32_t& cursor, int32_t count, int32_t terminator);

// The vector scroller's text file: empty when it is missing, a folder or not a
// regular file; a TDataError naming the file when it is over
// MaxScrollTextBytes or a read fails partway. A UTF-8 byte-order mark at its
// start is skipped.
constexpr uint64_t MaxScrollTextBytes = 1u << 20;
std::string ReadScrollText(const std::string& path);

}  // namespace velmora
