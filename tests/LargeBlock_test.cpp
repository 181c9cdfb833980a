// SPDX-License-Identifier: GPL-3.0-or-later
// The listing's block: grown with its contents kept, its start given back.
#include "LargeBlock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

// Exercises growing, partly releasing and freeing a large block, asking the system itself which
// pages it still holds. Fill bytes written before each growth are read back afterwards, so lost or
// misplaced contents show up. The address-space test lowers a process-wide limit and swaps a hook,
// and puts both back at its end.
constexpr std::size_t kMiB = 1 << 20;

// Whether the system holds memory for the page at address.
bool Held(const char* address) {
#ifdef _WIN32
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(address, &region, sizeof region) && region.State == MEM_COMMIT;
#else
  unsigned char resident = 0;
  // mincore refuses an address that is not page-aligned, so the address is rounded down to a
  // multiple of 4096.
  void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{4095});
  // An unmapped page makes mincore fail, which counts as not held.
  return mincore(page, 1, &resident) == 0 && (resident & 1);
#endif
}

bool Filled(const char* at, std::size_t size, char byte) {
  for (std::size_t i = 0; i < size; ++i)
    if (at[i] != byte) return false;
  return true;
}

TEST(LargeBlock, grows_keeping_its_contents_and_gives_back_its_start_alone) {
  std::size_t size = 64 * 1024;
  auto* block = static_cast<char*>(GrowLargeBlock(nullptr, 0, size));
  std::memset(block, 'a', size);
  // Eight doublings, from 128 KiB to 16 MiB; only the added part is filled with 'b', so the first
  // 64 KiB must still read 'a'.
  for (std::size_t grown = 2 * size; grown <= 16 * kMiB; grown *= 2) {
    block = static_cast<char*>(GrowLargeBlock(block, size, grown));
    std::memset(block + size, 'b', grown - size);
    size = grown;
  }
  ASSERT_TRUE(Filled(block, 64 * 1024, 'a'));
  ASSERT_TRUE(Filled(block + 64 * 1024, size - 64 * 1024, 'b'));

  // The extra 100 bytes end inside a page. The checks leave out the 4096 bytes from 8 MiB on, and
  // expect everything after them intact.
  GiveBackLargeBlockStart(block, 8 * kMiB + 100);
  EXPECT_FALSE(Held(block));
  EXPECT_FALSE(Held(block + 8 * kMiB - 1));
  EXPECT_TRUE(Held(block + 9 * kMiB));
  EXPECT_TRUE(Filled(block + 8 * kMiB + 4096, size - 8 * kMiB - 4096, 'b')) << "the rest is kept";
  FreeLargeBlock(block, size);
}

#ifdef _WIN32
TEST(LargeBlock, grows_in_place_within_the_space_it_reserved) {
  void* block = GrowLargeBlock(nullptr, 0, 64 * 1024);
  void* grown = GrowLargeBlock(block, 64 * 1024, 256 * kMiB);
  EXPECT_EQ(grown, block) << "moved, so that the old and the new memory were held at once";
  FreeLargeBlock(grown, 256 * kMiB);
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

// At namespace scope because the hook's lambda captures nothing.
bool roomFoundShort = false;

// A block grows only while the headroom stays free beside it; when it
// cannot, it is left as it was, and the hook hears of it first.
TEST(LargeBlock, never_takes_the_last_headroom_of_the_address_space) {
  // Under qemu-user the limit binds the emulator too, whose own mappings
  // the process's address space does not show.
  if (std::getenv("KD_UNDER_QEMU")) GTEST_SKIP() << "an address-space limit acts on qemu-user itself";
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  rlimit before{};
  getrlimit(RLIMIT_AS, &before);
  const rlim_t mapped = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{mapped + kLargeBlockHeadroom + 8 * kMiB, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const TRoomShortHook previous = SetRoomShortHook([] { roomFoundShort = true; });
  char* block = static_cast<char*>(GrowLargeBlock(nullptr, 0, 4 * kMiB));
  std::memset(block, 'k', 4 * kMiB);
  EXPECT_FALSE(roomFoundShort);
  EXPECT_THROW(GrowLargeBlock(block, 4 * kMiB, 12 * kMiB), std::bad_alloc) << "it would leave 28 MiB of the 32";
  EXPECT_TRUE(roomFoundShort);
  EXPECT_EQ(block[4 * kMiB - 1], 'k');
  EXPECT_THROW(RequireRoom(6 * kMiB), std::bad_alloc);
  FreeLargeBlock(block, 4 * kMiB);
  EXPECT_NO_THROW(RequireRoom(6 * kMiB)) << "the block's room is free again";
  SetRoomShortHook(previous);
  setrlimit(RLIMIT_AS, &before);
}
#endif

}  // namespace
