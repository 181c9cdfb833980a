#include "Convert.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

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
    ADD_FAILURE() << "no failure for '" << c.text << "'";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid integer value");
  }
}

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
        StrToIntCase{"99999999999999999999", std::nullopt}));

TEST(FloatToStr, whole_counts_are_plain_digits) {
  EXPECT_EQ(FloatToStr(0), "0");
  EXPECT_EQ(FloatToStr(-0.0), "0");
  EXPECT_EQ(FloatToStr(7), "7");
  EXPECT_EQ(FloatToStr(1234567), "1234567");
  EXPECT_EQ(FloatToStr(999999999999999), "999999999999999");
}

TEST(FloatToStr, beyond_fifteen_digits_and_fractions) {
  EXPECT_EQ(FloatToStr(1e15), "1E15");
  EXPECT_EQ(FloatToStr(0.5), "0.5");
  EXPECT_EQ(FloatToStr(1.5e-7), "1.5E-7");
}

}  // namespace
