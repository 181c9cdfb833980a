// SPDX-License-Identifier: GPL-3.0-or-later
#include "Convert.h"
#include "Exceptions.h"
#include "StrToIntReference.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <vector>

namespace {

// Checks StrToInt and FloatToStr against fixed expectations and, for StrToInt, against a second
// implementation. Each row of the table becomes a test of its own, which wants either the value or
// an EConvertError quoting the text. The generated test then glues random pieces together and
// wants StrToInt and ReferenceStrToInt to agree on both value and failure. The FloatToStr tests
// compare exact strings on both sides of the point where exponents begin.
struct StrToIntCase {
  const char* text;
  std::optional<std::int32_t> expected;  // nothing: the conversion fails
  friend void PrintTo(const StrToIntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class StrToIntTest : public testing::TestWithParam<StrToIntCase> {};

TEST_P(StrToIntTest, converts_or_fails_with_message) {
  const auto& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(StrToInt(c.text), *c.expected);
    return;
  }
  try {
    StrToInt(c.text);
    // Reached only if StrToInt returned; without it a row that wrongly converts would pass
    // unnoticed.
    ADD_FAILURE() << "no failure for '" << c.text << "'";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid integer value");
  }
}

// Hexadecimal rows fill 32 bits in two's complement, so $FFFFFFFF is -1, while $100000000 needs a
// 33rd bit and fails. Leading spaces are accepted; a leading tab or a trailing space is not. The
// minimum is written as a subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    testing::Values(
        StrToIntCase{"2", 2}, StrToIntCase{" 3", 3}, StrToIntCase{"   -7", -7},
        StrToIntCase{"$A", 10}, StrToIntCase{"$a", 10}, StrToIntCase{"x1f", 31},
        StrToIntCase{"X1F", 31}, StrToIntCase{"0x10", 16}, StrToIntCase{"0X10", 16},
        StrToIntCase{"$FFFFFFFF", -1}, StrToIntCase{"$7FFFFFFF", 2147483647},
        StrToIntCase{"$80000000", -2147483647 - 1}, StrToIntCase{"$0000000000FF", 255},
        StrToIntCase{"2147483647", 2147483647}, StrToIntCase{"-2147483648", -2147483647 - 1},
        StrToIntCase{"+5", 5}, StrToIntCase{"-0", 0}, StrToIntCase{"00012", 12},
        StrToIntCase{"0", 0},
        StrToIntCase{"2147483648", std::nullopt}, StrToIntCase{"-2147483649", std::nullopt},
        StrToIntCase{"$100000000", std::nullopt}, StrToIntCase{"3 ", std::nullopt},
        StrToIntCase{"", std::nullopt}, StrToIntCase{"   ", std::nullopt},
        StrToIntCase{"-$10", std::nullopt}, StrToIntCase{"+$1", std::nullopt},
        StrToIntCase{"abc", std::nullopt}, StrToIntCase{"0x", std::nullopt},
        StrToIntCase{"$", std::nullopt}, StrToIntCase{"+", std::nullopt},
        StrToIntCase{"-", std::nullopt}, StrToIntCase{"\t3", std::nullopt},
        StrToIntCase{"1.5", std::nullopt}, StrToIntCase{"$G", std::nullopt},
        StrToIntCase{"99999999999999999999", std::nullopt}),
    [](const auto& info) {
      // Test names must be unique and plain, and "+" and "-" both reduce to "_", so the index
      // tells them apart: " 3" becomes row1__3.
      std::string name = "row" + std::to_string(info.index) + "_";
      // The cast matters because isalnum is undefined for negative values other than EOF.
      for (char c : std::string(info.param.text)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Turns the exception into an empty result, so that failure compares directly with the
// reference's; other exception types escape and fail the test.
std::optional<std::int32_t> Converted(const std::string& text) {
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TEST(StrToIntProperty, agrees_with_the_reference_on_generated_texts) {
  // Pieces sit at the limits so that joins cross them: "$" with "FFFFFFFF" is -1, "$" with
  // "100000000" fails.
  const std::vector<std::string> pieces = {
      " ", "  ", "\t", "+", "-", "$", "x", "X", "0x", "0X", "0", "00", "1", "7", "9", "a", "F", "g",
      ".", "2147483647", "2147483648", "-2147483648", "4294967295", "FFFFFFFF", "7FFFFFFF",
      "80000000", "100000000", "0000000000", "99999999999"};
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(1, 5);
  int failures = 0, successes = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = count(random); n > 0; --n) text += pieces[piece(random)];
    const auto expected = ReferenceStrToInt(text);
    // Stops at the first disagreement rather than reporting up to 200000 of them.
    ASSERT_EQ(Converted(text), expected) << "for \"" << text << "\"";
    ++(expected ? successes : failures);
  }
  EXPECT_GT(successes, 10000);  // the generator reaches both outcomes
  EXPECT_GT(failures, 10000);
}

TEST(FloatToStr, whole_counts_are_plain_digits) {
  EXPECT_EQ(FloatToStr(0), "0");
  EXPECT_EQ(FloatToStr(-0.0), "0");
  EXPECT_EQ(FloatToStr(7), "7");
  EXPECT_EQ(FloatToStr(1234567), "1234567");
  // Fifteen digits is the longest plain form; one more, 1e15, is expected with an exponent below.
  EXPECT_EQ(FloatToStr(999999999999999), "999999999999999");
}

TEST(FloatToStr, beyond_fifteen_digits_and_fractions) {
  EXPECT_EQ(FloatToStr(1e15), "1E15");
  EXPECT_EQ(FloatToStr(0.5), "0.5");
  EXPECT_EQ(FloatToStr(1.5e-7), "1.5E-7");
}

}  // namespace
