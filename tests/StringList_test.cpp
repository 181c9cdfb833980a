// SPDX-License-Identifier: GPL-3.0-or-later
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

TEST(TStringList, grows_past_its_first_block_keeping_every_line) {
  TStringList list;
  std::vector<std::string> added;
  for (int i = 0; i < 1000; ++i) {
    added.push_back(std::string(1000, 'a' + i % 26) + std::to_string(i));
    list.Add(added.back());
  }
  EXPECT_EQ(Lines(list), added);
  std::string text;
  for (const auto& line : added) text += line + "\n";
  EXPECT_EQ(list.Text(), text);
}

}  // namespace
