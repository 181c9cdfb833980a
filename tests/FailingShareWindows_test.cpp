// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows walk of a share that fails, under Wine: a FUSE view whose
// listings fail after the first few, mounted by windows_failing_share_check.sh.
#include "Listado.h"

#include "SysError.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Wine gives a listing that fails as an empty folder, and a folder whose
// lookup fails as one not found, as if the walk had met folders that went:
// at its end the walk finds that its start folder cannot be read now, and
// says that its listing is not whole, naming the start folder.
TEST(FailingShareWindows, a_share_whose_listings_fail_gives_a_listing_that_says_it_is_not_whole) {
  const char* share = std::getenv("KD_FAILING_SHARE");
  if (!share) GTEST_SKIP() << "run by windows_failing_share_check.sh, which mounts the share";
  const std::string start = share;
  const WalkResult walked = Walk(start, true, true, true);
  EXPECT_NE(errorListado, 0) << walked.lines.size() << " lines, as if whole";
  EXPECT_GE(numCarpetasIlegibles, 1);
  EXPECT_TRUE(carpetaErrorListado.starts_with(start)) << carpetaErrorListado;
  EXPECT_GT(walked.lines.size(), 0u) << "the share failed before its first listings";
}

}  // namespace
