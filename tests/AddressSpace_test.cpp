// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows suites run where 64-bit Windows puts a program: above 4 GiB.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr std::uintptr_t kLow = std::uintptr_t{1} << 32;

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Under the test command every suite starts with the low 4 GiB reserved, so
// that a pointer cut to 32 bits faults here as it would on Windows. What
// Wine makes before the program's first instruction (the first thread's
// stack, its own system DLLs) stays low.
TEST(AddressSpace, heaps_and_new_threads_lie_above_4_gib_when_the_low_space_is_reserved) {
  if (!std::getenv("KD_LOW_4GIB_RESERVED")) GTEST_SKIP() << "run without the low 4 GiB reserved";
  auto fromNew = std::make_unique<char[]>(64);
  std::unique_ptr<void, decltype(&std::free)> fromMalloc(std::malloc(64), &std::free);
  void* fromHeap = HeapAlloc(GetProcessHeap(), 0, 64);
  void* fromSystem = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  std::uintptr_t threadStack = 0;
  std::thread([&] {
    int onStack = 0;
    threadStack = Address(&onStack);
  }).join();
  EXPECT_GE(Address(fromNew.get()), kLow);
  EXPECT_GE(Address(fromMalloc.get()), kLow);
  EXPECT_GE(Address(fromHeap), kLow);
  EXPECT_GE(Address(fromSystem), kLow);
  EXPECT_GE(threadStack, kLow);
  HeapFree(GetProcessHeap(), 0, fromHeap);
  VirtualFree(fromSystem, 0, MEM_RELEASE);
}

}  // namespace
