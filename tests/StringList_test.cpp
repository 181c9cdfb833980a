// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringList.h"

#include "Lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Returns the lines drained from list in pieces of pieceBytes or more,
// breaks inside lines marked '?'; checks that every piece ends a line.
Lines Drained(TStringList& list, std::size_t pieceBytes) {
  std::string text;
  list.Drain(pieceBytes, '?', [&](std::string_view piece) {
    EXPECT_TRUE(piece.ends_with('\n'));
    text += piece;
  });
  Lines lines;
  // Counts on text ending in a line break, so that find succeeds for each line; two breaks in a
  // row give an empty line, as "a\n\nb\n" gives "a", "" and "b".
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

Lines Marked(Lines lines) {
  for (auto& line : lines) std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
  return lines;
}

// The extra byte is the line break that draining puts after each line, empty ones included: {"b",
// ""} takes 3 bytes.
std::size_t TextSize(const Lines& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  return size;
}

// Lines that share starts of every length with the line before: none, some,
// all of it, more than it has; empty ones; past the 64 lines stored whole at
// a time and past the first block of memory.
Lines SharingLines() {
  Lines lines;
  for (int i = 0; i < 3000; ++i) {
    std::string folder = "/datos/" + std::to_string(i / 100) + "/" + std::string(i % 7 * 40, 'c') + "/";
    switch (i % 5) {
      case 0: lines.push_back(folder + "f" + std::to_string(i)); break;
      case 1: lines.push_back(folder); break;
      case 2: lines.push_back(""); break;
      case 3: lines.push_back(folder + std::string(i % 300, 'x')); break;
      // Half of the line before, so a pure prefix of it. At i = 3 the line has 130 bytes of folder
      // and 3 of 'x', 133 in all; i = 4 keeps the first 66. Case 0 runs first, so back() has a
      // line to return.
      default: lines.push_back(lines.back().substr(0, lines.back().size() / 2)); break;
    }
  }
  return lines;
}

struct ListCase {
  const char* name;
  Lines lines;
  bool breaksInsideLines;
  // Makes a failing test print the case's name instead of its lines, which can be 200000 bytes
  // long.
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

class Contents : public testing::TestWithParam<ListCase> {};

TEST_P(Contents, every_line_comes_back_exactly_by_index_and_marked_by_draining) {
  const auto& c = GetParam();
  // At 1 a piece may end after any line; 1 << 20 is more than any case's whole text. Draining
  // empties the list, so each size fills a new one, and the reads by index come first.
  for (std::size_t pieceBytes : {1, 100, 1 << 20}) {
    TStringList list;
    for (const auto& line : c.lines) list.Add(line);
    EXPECT_EQ(list.Count(), c.lines.size());
    EXPECT_EQ(list.TextSize(), TextSize(c.lines));
    EXPECT_EQ(list.HasBreaksInsideLines(), c.breaksInsideLines);
    EXPECT_EQ(LinesOf(list), c.lines);
    EXPECT_EQ(Drained(list, pieceBytes), Marked(c.lines)) << "pieces of " << pieceBytes;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.TextSize(), 0u);
  }
}

// The names become test names, so they keep to letters, digits and underscores. The length given
// with "z\0\xff" keeps the bytes from the NUL on.
INSTANTIATE_TEST_SUITE_P(
    TStringList, Contents,
    testing::Values(ListCase{"order_duplicates_and_exact_bytes", {"b", "a", "b", "", std::string("z\0\xff", 3)}, false},
                    ListCase{"lines_with_breaks_of_their_own", {"uno\ndos", "uno\ndos\rtres", "cuatro"}, true},
                    ListCase{"a_break_only_in_a_later_line", {"/a/b", "/a/b\n"}, true},
                    ListCase{"a_carriage_return_alone", {"/a/b\rc", "/a/d"}, true},
                    ListCase{"shared_starts_of_every_length", SharingLines(), false},
                    ListCase{"one_line_longer_than_a_block", {std::string(200000, 'l'), "l"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TStringList, a_drain_that_fails_leaves_the_list_empty_and_usable) {
  TStringList list;
  for (const auto& line : SharingLines()) list.Add(line);
  int pieces = 0;
  EXPECT_THROW(list.Drain(100, '?',
                          [&](std::string_view) {
                            // The text is far longer than 100 such pieces, so the exception comes
                            // with lines still undrained.
                            if (++pieces == 100) throw std::runtime_error("full");
                          }),
               std::runtime_error);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.TextSize(), 0u);
  list.Add("/otra/vez");
  // Begins with the whole line before it, so a start left over from the failed drain would show
  // here.
  list.Add("/otra/vez/mas");
  EXPECT_EQ(Drained(list, 100), (Lines{"/otra/vez", "/otra/vez/mas"}));
}

}  // namespace
