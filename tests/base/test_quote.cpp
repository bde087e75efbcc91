// Bad text in messages and the byte-order mark of text files.
#include <gtest/gtest.h>

#include <string>

#include "base/Error.h"
#include "base/Quote.h"

namespace velmora {
namespace {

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
  for (const TCase& c : cases) EXPECT_EQ(QuoteText(c.Text), c.Quoted) << "text of " << c.Text.size() << " bytes";
}

TEST(QuoteText, AMegabyteLineGivesAShortMessage) {
  std::string line(1 << 20, '\0');
  const std::string text = InvalidIntegerText(line);
  EXPECT_LT(text.size(), 400u);
  EXPECT_EQ(text.rfind("...' is not a valid integer value"), text.size() - 33) << text;
}

TEST(WithoutByteOrderMark, SkipsOnlyALeadingMark) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF" "0=000000"), "0=000000");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBF"), "");
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(WithoutByteOrderMark("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
}

}  // namespace
}  // namespace velmora
