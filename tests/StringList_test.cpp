#include "StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const TStringList& list) {
  return {list.begin(), list.end()};
}

TEST(TStringList, keeps_order_duplicates_and_exact_bytes) {
  TStringList list;
  const std::vector<std::string> lines = {"b", "a", "b", "", std::string("z\0\xff", 3)};
  for (const auto& line : lines) list.Add(line);
  EXPECT_EQ(list.Count(), lines.size());
  EXPECT_EQ(Lines(list), lines);
  EXPECT_EQ(list.Text(), std::string("b\na\nb\n\nz\0\xff\n", 11));
  EXPECT_FALSE(list.HasBreaksInsideLines());
}

TEST(TStringList, line_with_its_own_break_stays_one_line) {
  TStringList list;
  list.Add("uno\ndos");
  list.Add("tres\r");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"uno\ndos", "tres\r"}));
  EXPECT_TRUE(list.HasBreaksInsideLines());
}

TEST(TStringList, grows_past_its_first_block) {
  TStringList list;
  const std::string line(1000, 'x');
  for (int i = 0; i < 1000; ++i) list.Add(line + std::to_string(i));
  ASSERT_EQ(list.Count(), 1000u);
  EXPECT_EQ(list[0], line + "0");
  EXPECT_EQ(list[999], line + "999");
  EXPECT_EQ(list.Text().size(), 1000u * 1001 + 10 + 90 * 2 + 900 * 3);
}

}  // namespace
