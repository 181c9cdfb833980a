// SPDX-License-Identifier: GPL-3.0-or-later
#include "DescriptorHoldersPosix.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// Keeps the enumerations that hold a descriptor in a doubly linked list running through the
// enumerations themselves, with open_ counting them. An enumeration belongs in the list while its
// fd or wayBack is 0 or more, so descriptors, links and count have to change together.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(std::exchange(fd, -1));
}

}  // namespace

int DescriptorHolders::BeginWalk(int budget) {
  budget_ = std::max(budget, 1);
  rlimit limit{};
  // A soft limit of 256 lowers a budget of 64 to 32; one of 1024 gives 128, which the clamp cuts
  // back to 64. The cap of 1 << 20 keeps the cast to int in range.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    budget_ = std::clamp(static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 8, 1 << 20)), 1, budget_);
  return budget_;
}

void DescriptorHolders::Add(FindEnumeration& e) {
  e.newerHolder = nullptr;
  e.olderHolder = newest_;
  (newest_ ? newest_->newerHolder : oldest_) = &e;
  newest_ = &e;
}

void DescriptorHolders::Remove(FindEnumeration& e) {
  (e.newerHolder ? e.newerHolder->olderHolder : newest_) = e.olderHolder;
  (e.olderHolder ? e.olderHolder->newerHolder : oldest_) = e.newerHolder;
  e.newerHolder = e.olderHolder = nullptr;
}

void DescriptorHolders::Close(FindEnumeration& e) {
  if (!Holds(e)) return;
  CloseIfOpen(e.fd);
  CloseIfOpen(e.wayBack);
  Remove(e);
  --open_;
}

void DescriptorHolders::Forget(FindEnumeration& e, int& fd) {
  fd = -1;
  // Its other descriptor is still open, so it stays listed and counted.
  if (Holds(e)) return;
  Remove(e);
  --open_;
}

void DescriptorHolders::LeaveToHelper(FindEnumeration& e) {
  Forget(e, e.fd);
  e.gone = true;
}

void DescriptorHolders::DropWayBack(FindEnumeration& e) {
  if (e.wayBack < 0) return;
  close(e.wayBack);
  Forget(e, e.wayBack);
}

void DescriptorHolders::Adopt(FindEnumeration& e, int fd) {
  // One that holds its way back is already listed and counted; linking it twice would break the
  // list.
  if (!Holds(e)) {
    Add(e);
    ++open_;
  }
  e.fd = fd;
  CloseIfOpen(e.wayBack);
  e.levelsBack = 0;
}

void DescriptorHolders::PassWayBack(FindEnumeration& ended, FindEnumeration& outer) {
  int* fd = ended.fd >= 0 ? &ended.fd : ended.wayBack >= 0 ? &ended.wayBack : nullptr;
  if (!fd || outer.gone || Holds(outer)) return;
  outer.levelsBack = ended.fd >= 0 ? 1 : ended.levelsBack + 1;
  outer.wayBack = std::exchange(*fd, -1);  // the one it held: Adopt closes a way back
  // open_ stays as it is: one holder leaves as another enters.
  Remove(ended);
  Add(outer);
}

FindEnumeration* DescriptorHolders::OldestBut(const FindEnumeration* spare, bool keepPieces) const {
  for (FindEnumeration* at = oldest_; at; at = at->newerHolder) {
    if (at != spare && !(keepPieces && at->morePieces)) return at;
  }
  return nullptr;
}
