// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows program pasting text, as the copy benchmark's other program.
//
// Usage: kd-paste UNITS HASH, or kd-paste take
// Reads the clipboard's CF_UNICODETEXT and exits with 0 when it has UNITS
// UTF-16 units (without the terminating 0) whose FNV-1a hash is HASH, 1 when
// it differs, 2 when the clipboard holds no text. With "take", puts a text
// of its own on the clipboard instead, as a program copying.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

bool Open(HWND window = nullptr) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (OpenClipboard(window)) return true;
    Sleep(10);
  }
  return false;
}

// Takes the clipboard with a text of its own, for a window of its own: the
// clipboard has an owner only when one is given.
int Take() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window || !Open(window)) return 2;
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof L"taken");
  std::memcpy(GlobalLock(memory), L"taken", sizeof L"taken");
  GlobalUnlock(memory);
  const bool put = SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  return put ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "take") == 0) return Take();
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s UNITS HASH | take\n", argv[0]);
    return 2;
  }
  const unsigned long long units = std::strtoull(argv[1], nullptr, 10);
  const unsigned long long hash = std::strtoull(argv[2], nullptr, 10);
  if (!Open()) return 2;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  int result = 2;
  if (data) {
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    const std::size_t length = std::wcslen(text);
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<std::uint16_t>(text[i])) * 1099511628211ull;
    GlobalUnlock(data);
    result = length == units && h == hash ? 0 : 1;
    if (result) std::fprintf(stderr, "pasted %zu units, hash %llu\n", length, static_cast<unsigned long long>(h));
  }
  CloseClipboard();
  return result;
}
