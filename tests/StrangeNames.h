// SPDX-License-Identifier: GPL-3.0-or-later
// Names a real disk can hold, for the walk's and the window's tests.
#pragma once

#include <string>
#include <vector>

struct StrangeName {
  std::string name;   // the bytes on disk
  std::string shown;  // the line the text box shows for it
};

#ifdef _WIN32
// Windows keeps control characters and * ? \ out of names; trailing spaces
// and dots are names of their own.
inline const std::vector<StrangeName> kStrangeNames = {
    {"  espacios  ", "  espacios  "},
    {"punto.", "punto."},
    {std::string(255, 'n'), std::string(255, 'n')},
    {"-rf", "-rf"},
    {"[corchetes];%x%", "[corchetes];%x%"},
    {"日本語のファイル", "日本語のファイル"},
    {"Ελληνικά", "Ελληνικά"},
    {"عربي", "عربي"},
    {"emoji😀", "emoji😀"},
};
#else
// Line breaks inside a name show as '?' in the text box; every other byte
// is kept.
inline const std::vector<StrangeName> kStrangeNames = {
    {"con\nsalto", "con?salto"},
    {"con\rretorno", "con?retorno"},
    {"con\r\nambos", "con??ambos"},
    {"con\ttab", "con\ttab"},
    {"mal\xff\xfeutf8", "mal\xff\xfeutf8"},
    {"  espacios  ", "  espacios  "},
    {std::string(255, 'n'), std::string(255, 'n')},
    {"-rf", "-rf"},
    {"*", "*"},
    {"*.*", "*.*"},
    {"日本語のファイル", "日本語のファイル"},
    {"Ελληνικά", "Ελληνικά"},
    {"عربي", "عربي"},
    {"emoji😀", "emoji😀"},
    {"a\\b", "a\\b"},
    {"?", "?"},
};
#endif
