// SPDX-License-Identifier: GPL-3.0-or-later
#include "DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace {

// Enough for the failure box and a resize of the window to each make a
// shared-memory segment of their own.
std::array<int, 2> reserve{-1, -1};
bool letGo = false;  // held, then let go

bool Held() { return reserve[0] >= 0; }

void CloseAll(auto& descriptors) {
  for (int& fd : descriptors) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

void HoldDescriptorReserve() {
  if (Held()) return;
  std::array<int, 2 * reserve.size()> taken;
  taken.fill(-1);
  for (int& fd : taken) {
    fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      CloseAll(taken);
      return;
    }
  }
  for (std::size_t i = 0; i < reserve.size(); ++i) reserve[i] = taken[i];
  for (std::size_t i = reserve.size(); i < taken.size(); ++i) close(taken[i]);
}

void ReleaseDescriptorReserve() {
  letGo = letGo || Held();
  CloseAll(reserve);
}

void RetakeDescriptorReserve() {
  if (!letGo) return;
  HoldDescriptorReserve();
  letGo = !Held();
}
