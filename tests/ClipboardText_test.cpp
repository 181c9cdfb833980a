// SPDX-License-Identifier: GPL-3.0-or-later
// The text the Windows clipboard is given: UTF-16, CR LF, from two pieces.
#include "ClipboardText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct TextCase {
  const char* name;
  std::string_view utf8;
  std::u16string utf16;
};

std::u16string Converted(std::string_view first, std::string_view second) {
  std::u16string out(CrlfUtf16Size(first, second), u'#');
  out.resize(WriteCrlfUtf16(first, second, out.data()));
  return out;
}

class ClipboardText : public testing::TestWithParam<TextCase> {};

// Every way of cutting the text in two gives the same units: the editor's
// gap may fall anywhere, inside a CR LF or a character too.
TEST_P(ClipboardText, gives_the_same_units_wherever_the_text_is_cut) {
  const TextCase& c = GetParam();
  for (std::size_t cut = 0; cut <= c.utf8.size(); ++cut) {
    EXPECT_EQ(Converted(c.utf8.substr(0, cut), c.utf8.substr(cut)), c.utf16) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardText,
    testing::Values(TextCase{"empty", "", u""},
                    TextCase{"lines", "C:\\a\nC:\\b\n", u"C:\\a\r\nC:\\b\r\n"},
                    TextCase{"crlf_kept", "a\r\nb\rc\n\n", u"a\r\nb\rc\r\n\r\n"},
                    TextCase{"two_three_four_bytes", "\xC3\xB1\n\xE2\x82\xAC\xF0\x9F\x98\x80",
                             u"\u00F1\r\n\u20AC\U0001F600"},
                    TextCase{"largest_points", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\u07FF\uFFFF\U0010FFFF"},
                    TextCase{"lone_continuation_and_bad_leads", "a\x80\xC0\xAF\xFF" "b",
                             u"a\uFFFD\uFFFD\uFFFD\uFFFDb"},
                    TextCase{"overlong_and_beyond", "\xE0\x80\x80\xF0\x80\x80\x80\xF4\x90\x80\x80",
                             u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                    TextCase{"surrogate_bytes", "\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},
                    TextCase{"cut_short_at_the_end", "a\n\xE2\x82", u"a\r\n\uFFFD\uFFFD"},
                    TextCase{"line_end_after_a_bad_byte", "\xC3\n", u"\uFFFD\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
