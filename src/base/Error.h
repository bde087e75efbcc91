// The error every data reader throws: which file, which line (0 when the file
// has no lines, or none applies) and what is wrong. One handler at the top of
// the program reports it and sets a non-zero exit code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Quote.h"

namespace velmora {

class TDataError : public std::runtime_error {
 public:
  TDataError(std::string file, int line, std::string reason)
      : std::runtime_error(Format(file, line, reason)),
        File(std::move(file)), Line(line), Reason(std::move(reason)) {}

  std::string File;
  int Line = 0;
  std::string Reason;

 private:
  static std::string Format(const std::string& file, int line, const std::string& reason) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about inlined
    // chains of string operator+.
    std::string s;
    s.reserve(file.size() + reason.size() + 16);
    s.append(PathText(file));
    if (line > 0) s.append(":").append(std::to_string(line));
    if (!s.empty()) s.append(": ");
    s.append(reason);
    return s;
  }
};

// The error for memory running out while a file is read and taken in, so
// that the message says which file rather than only "std::bad_alloc".
inline TDataError OutOfMemoryLoading(const std::string& file) {
  return TDataError(file, 0, "out of memory while loading it");
}

// The text of the string-to-integer conversion error, the text quoted safely.
inline std::string InvalidIntegerText(std::string_view text) {
  std::string s = QuoteText(text);
  s.append(" is not a valid integer value");
  return s;
}

}  // namespace velmora
