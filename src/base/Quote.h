// Text from data files, made safe to show: the UTF-8 byte-order mark that
// editors on Windows write at the start of a text file, and bad text quoted in
// an error message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The text without a UTF-8 byte-order mark (EF BB BF) at its start.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// Characters of a quoted text that are shown before it is cut.
constexpr size_t QuoteLength = 80;

// 'text' in single quotes for a message: control characters, NUL bytes and
// bytes that are not UTF-8 appear as \t, \r, \n and \xNN escapes, and a text
// longer than QuoteLength characters is cut there and ends in "...".
std::string QuoteText(std::string_view text);

// A file or folder name for a message: as it is when every character in it
// shows plainly, otherwise quoted and escaped as QuoteText does (but never
// cut), so that a line break or an escape sequence in a name can neither
// split the message nor act on the terminal.
std::string PathText(std::string_view path);

}  // namespace velmora
