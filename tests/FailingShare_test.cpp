// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a share that fails: a FUSE view of a tree whose listings fail
// with an I/O error after the first few, or whose server goes away.
#include "Listado.h"

#include "PlainEnumeration.h"
#include "PumpHook.h"
#include "ReadAheadFixture.h"
#include "SysError.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {

// kd-slow-mount's view of source at a folder of its own, mounted for the
// life of the object; every listing after the first listingsBeforeFailing
// fails with EIO (none when negative).
class FailingShare {
public:
  FailingShare(const std::string& source, long listingsBeforeFailing) {
    char mount[] = "/tmp/kd-share-XXXXXX";
    if (!mkdtemp(mount)) return;
    mount_ = mount;
    const std::string failAfter = std::to_string(listingsBeforeFailing);
    std::vector<const char*> args{KD_SLOW_MOUNT, source.c_str(), mount_.c_str(), "0"};
    if (listingsBeforeFailing >= 0) args.insert(args.end(), {"--eio-after", failAfter.c_str()});
    args.push_back(nullptr);
    if (posix_spawn(&server_, KD_SLOW_MOUNT, nullptr, nullptr, const_cast<char**>(args.data()), environ) != 0) {
      server_ = -1;
      return;
    }
    struct stat parent;
    stat("/tmp", &parent);
    for (int i = 0; i < 500 && !mounted_; ++i) {
      struct stat st;
      mounted_ = stat(mount_.c_str(), &st) == 0 && st.st_dev != parent.st_dev;
      if (!mounted_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  ~FailingShare() {
    if (mounted_ && umount2(mount_.c_str(), MNT_DETACH) != 0) {
      pid_t unmount = -1;
      const char* args[] = {"fusermount3", "-u", "-z", mount_.c_str(), nullptr};
      if (posix_spawnp(&unmount, "fusermount3", nullptr, nullptr, const_cast<char**>(args), environ) == 0)
        waitpid(unmount, nullptr, 0);
    }
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    if (!mount_.empty()) rmdir(mount_.c_str());
  }

  FailingShare(const FailingShare&) = delete;
  FailingShare& operator=(const FailingShare&) = delete;

  bool Mounted() const { return mounted_; }

  // The mount's folder, ending with '/'.
  std::string Root() const { return mount_ + "/"; }

  // Ends the server at once, as a share whose server goes away.
  void DropOut() {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }

private:
  std::string mount_;
  pid_t server_ = -1;
  bool mounted_ = false;
};

// A tree of 21 folders (the start, 4 below it, 16 below those), 3 files each.
class ShareTree : public testing::Test {
protected:
  void SetUp() override {
    cancelado = false;
    AddWide(tree, "", 4, 2, 3);
  }

  // Returns lines of the tree, with the mount's root in place of the tree's.
  Lines OnShare(const Lines& lines, const FailingShare& share) const {
    Lines mapped;
    for (const std::string& line : lines) mapped.push_back(share.Root() + line.substr(tree.Root().size() + 1));
    return mapped;
  }

  TreeFixture tree;
};

bool IsSubsequence(const Lines& part, const Lines& whole) {
  auto at = whole.begin();
  for (const std::string& line : part) {
    at = std::find(at, whole.end(), line);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

std::string FolderOf(const std::string& line) { return line.substr(0, line.rfind('/') + 1); }

#define MOUNT_OR_SKIP(share) \
  if (!(share).Mounted()) GTEST_SKIP() << "FUSE cannot mount here"

// Read one at a time, the first ten folders list; the eleventh, in walk
// order, is the first that fails, and every one the walk reaches after it.
TEST_F(ShareTree, listings_that_fail_after_ten_keep_the_lines_before_and_name_the_first_failed_folder) {
  PlainEnumeration plain;
  FailingShare share(tree.Root(), 10);
  MOUNT_OR_SKIP(share);
  Lines folders{share.Root()};
  for (const std::string& folder : OnShare(Listing(tree.Root(), false, 0), share)) folders.push_back(folder);
  const std::set<std::string> listed(folders.begin(), folders.begin() + 10);
  Lines expected;
  for (const std::string& line : OnShare(Listing(tree.Root(), true, 0), share))
    if (listed.contains(FolderOf(line))) expected.push_back(line);
  const auto reached = std::count_if(folders.begin() + 10, folders.end(), [&](const std::string& folder) {
    return listed.contains(FolderOf(folder.substr(0, folder.size() - 1)));
  });

  EXPECT_EQ(Walk(share.Root(), true, true, true).lines, expected);
  EXPECT_EQ(errorListado, EIO);
  EXPECT_EQ(carpetaErrorListado, folders[10]);
  EXPECT_EQ(numCarpetasIlegibles, reached);
}

// Read ahead, the folders fail in the order the helpers read them: what
// is listed comes in walk order, is short of the whole, and says why.
TEST_F(ShareTree, read_ahead_the_lines_listed_are_in_walk_order_and_the_failure_is_named) {
  HelperCount helpers(4);
  FailingShare share(tree.Root(), 10);
  MOUNT_OR_SKIP(share);
  const Lines whole = OnShare(Listing(tree.Root(), true, 0), share);
  const Lines listed = Walk(share.Root(), true, true, true).lines;
  EXPECT_TRUE(IsSubsequence(listed, whole));
  EXPECT_LT(listed.size(), whole.size());
  EXPECT_EQ(errorListado, EIO);
  EXPECT_TRUE(carpetaErrorListado.starts_with(share.Root()) && carpetaErrorListado.ends_with('/'))
      << carpetaErrorListado;
  EXPECT_GE(numCarpetasIlegibles, 1);
}

// The share's server goes away during the walk: the walk says so, and a
// walk of the share once it has gone says so of the start folder. Read one
// folder at a time, so that the folders after the third are yet to be read.
TEST_F(ShareTree, a_share_that_drops_out_mid_walk_is_named_and_so_is_the_start_folder_after) {
  PlainEnumeration plain;
  FailingShare share(tree.Root(), -1);
  MOUNT_OR_SKIP(share);
  const Lines whole = OnShare(Listing(tree.Root(), true, 0), share);
  int pumps = 0;
  Lines listed;
  {
    ScopedPumpHook hook([&] {
      if (++pumps == 3) share.DropOut();
    });
    listed = Walk(share.Root(), true, true, true).lines;
  }
  EXPECT_TRUE(IsSubsequence(listed, whole));
  EXPECT_LT(listed.size(), whole.size());
  EXPECT_NE(errorListado, 0);
  EXPECT_FALSE(IsNothingToList(errorListado)) << SysErrorMessage(errorListado);
  EXPECT_GE(numCarpetasIlegibles, 1);

  EXPECT_TRUE(Walk(share.Root(), true, true, true).lines.empty());
  EXPECT_FALSE(IsNothingToList(errorListado)) << SysErrorMessage(errorListado);
  EXPECT_EQ(carpetaErrorListado, share.Root());
}

}  // namespace
