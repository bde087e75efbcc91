// Bad text in messages and the byte-order mark of text files.
#include <gtest/gtest.h>

#include <string>

#include "base/Error.h"
#include "base/Quote.h"

namespace velmora {
namespace {

// Control bytes, NUL and 0x7F become \t, \r, \n or uppercase \xHH, while well-formed UTF-8 passes
// through. Cut, invalid, overlong and surrogate sequences are escaped byte by byte. The cut counts
// characters: 80 x's stay whole, 81 give 80 plus "...", and 79 x's followed by two euro signs keep
// the first euro whole.
TEST(QuoteText, EscapesControlsAndBrokenUtf8AndCutsLongText) {
  struct TCase {
    std::string Text, Quoted;
  } cases[] = {
      {"", "''"},
      {"0=FF00", "'0=FF00'"},
      {std::string("a\0b", 3), "'a\\x00b'"},
      {"\t\r\n\x1b[2J\x7f", "'\\t\\r\\n\\x1B[2J\\x7F'"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "'caf\xC3\xA9 \xE2\x82\xAC'"},       // UTF-8 stays as it is
      {"\xC3 \xFF \xC0\xAF \xED\xA0\x80", "'\\xC3 \\xFF \\xC0\\xAF \\xED\\xA0\\x80'"},  // cut, invalid, overlong, surrogate
      {std::string(80, 'x'), "'" + std::string(80, 'x') + "'"},
      {std::string(81, 'x'), "'" + std::string(80, 'x') + "...'"},
      {std::string(79, 'x') + "\xE2\x82\xAC\xE2\x82\xAC", "'" + std::string(79, 'x') + "\xE2\x82\xAC...'"},
  };
  // The message gives only the byte count, since the text itself may be unprintable.
  for (const TCase& c : cases) EXPECT_EQ(QuoteText(c.Text), c.Quoted) << "text of " << c.Text.size() << " bytes";
}

// A 1 MiB line of NUL bytes, each of which would escape to four characters, must still give a
// message under 400 bytes.
TEST(QuoteText, AMegabyteLineGivesAShortMessage) {
  std::string line(1 << 20, '\0');
  const std::string text = InvalidIntegerText(line);
  EXPECT_LT(text.size(), 400u);
  // The 33-character suffix must be the very end, so the cut quote is followed only by the fixed
  // wording.
  EXPECT_EQ(text.rfind("...' is not a valid integer value"), text.size() - 33) << text;
}

// A path is shown bare unless it holds a control byte or invalid UTF-8, and then it is quoted with
// the same escapes. Unlike QuoteText, a long path is never cut, as the 201-character case shows.
TEST(PathText, ShowsAPlainNameAsItIsAndQuotesOneThatIsNot) {
  struct TCase {
    std::string Path, Shown;
  } cases[] = {
      {"/data/pal/pal_0.tpal", "/data/pal/pal_0.tpal"},
      {"/m\xC3\xBCsic/it's here/x.it", "/m\xC3\xBCsic/it's here/x.it"},  // UTF-8, quotes and blanks stay
      {"/tmp/two\nlines/pal_0.tpal", "'/tmp/two\\nlines/pal_0.tpal'"},
      {"/tmp/\x1b]0;title\x07/x", "'/tmp/\\x1B]0;title\\x07/x'"},
      {"/tmp/\xFF/x", "'/tmp/\\xFF/x'"},
      {"/" + std::string(200, 'd') + "\t", "'/" + std::string(200, 'd') + "\\t'"},  // never cut
  };
  for (const TCase& c : cases) EXPECT_EQ(PathText(c.Path), c.Shown);
  // TDataError's message is the shown path, the line number and the reason, joined by colons.
  EXPECT_EQ(std::string(TDataError("/tmp/a\nb", 3, "bad").what()), "'/tmp/a\\nb':3: bad");
}

// Only the full three-byte mark at the very start is removed; a partial mark, or one later in the
// text, stays.
TEST(WithoutByteOrderMark, SkipsOnlyALeadingMark) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF" "0=000000"), "0=000000");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF"), "");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutByteOrderMark("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
}

}  // namespace
}  // namespace velmora
