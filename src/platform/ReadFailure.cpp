// The words for a data file that could not be read; the same on every system.
#include "platform/Os.h"

namespace velmora::os {

// Uses the largest unit that divides the count exactly, so 3145728 gives "3 MiB", 2048 gives "2
// KiB", and 1536 stays "1536 bytes".
std::string SizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Empty for Ok. TooLarge names the limit, not the file's size, and kind says what sort of file it
// was. OpenFailed passes on the system's reason as it is.
std::string ReadFailureText(const TFileContents& file, uint64_t maxBytes, const std::string& kind) {
  switch (file.Status) {
    case TReadStatus::Ok: return {};
    case TReadStatus::NotFound: return "no such file";
    case TReadStatus::Folder: return "it is a folder";
    case TReadStatus::NotRegular: return "it is not a regular file (a pipe, a device or a socket)";
    case TReadStatus::TooLarge: return "larger than the limit of " + SizeText(maxBytes) + " for " + kind;
    case TReadStatus::OpenFailed: return file.Reason;
    case TReadStatus::ReadFailed: return "read error: " + file.Reason;
  }
  // Reached only by a status outside the listed cases.
  return {};
}

}  // namespace velmora::os
