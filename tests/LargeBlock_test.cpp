// SPDX-License-Identifier: GPL-3.0-or-later
// The listing's block: grown with its contents kept, its start given back.
#include "LargeBlock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kMiB = 1 << 20;

// Whether the system holds memory for the page at address.
bool Held(const char* address) {
#ifdef _WIN32
  MEMORY_BASIC_INFORMATION region;
  return VirtualQuery(address, &region, sizeof region) && region.State == MEM_COMMIT;
#else
  unsigned char resident = 0;
  void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{4095});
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
  for (std::size_t grown = 2 * size; grown <= 16 * kMiB; grown *= 2) {
    block = static_cast<char*>(GrowLargeBlock(block, size, grown));
    std::memset(block + size, 'b', grown - size);
    size = grown;
  }
  ASSERT_TRUE(Filled(block, 64 * 1024, 'a'));
  ASSERT_TRUE(Filled(block + 64 * 1024, size - 64 * 1024, 'b'));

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

}  // namespace
