// SPDX-License-Identifier: GPL-3.0-or-later
// What the read-ahead suites share: helper counts, seams, trees and the listing to compare with.
#pragma once

#include "HelperThreads.h"
#include "Listado.h"
#include "PlainEnumeration.h"
#include "ReadAheadSeam.h"
#include "ScopedWalkPolicy.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#ifndef _WIN32
#include <malloc.h>
#endif

// Sets how many helpers may read ahead, for the life of a scope.
class HelperCount : ScopedWalkPolicy {
public:
  explicit HelperCount(int helpers) : ScopedWalkPolicy(WithHelpers(helpers)) {}
};

// Raises most to value when value is more, from any thread.
template <class T>
void RaiseTo(std::atomic<T>& most, T value) {
  for (T seen = most; value > seen && !most.compare_exchange_weak(seen, value);) {
  }
}

#ifndef _WIN32
// Returns how much the heap holds in use, mapped blocks included.
inline std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}
#endif

// Returns whether every helper thread has ended, waiting up to 20 s for it.
inline bool HelpersEnded() {
  for (int i = 0; i < 20000 && HelperThreadsAlive() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return HelperThreadsAlive() == 0;
}

// Installs a seam for the life of a scope; at its end, waits for the helpers
// that may call it to end.
class ScopedSeam {
public:
  explicit ScopedSeam(ReadAheadSeam seam) : seam_(std::move(seam)), previous_(SetReadAheadSeam(&seam_)) {}
  ~ScopedSeam() {
    HelpersEnded();
    SetReadAheadSeam(previous_);
  }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
  ReadAheadSeam seam_;
  const ReadAheadSeam* previous_;
};

#ifndef _WIN32
inline void AddListing(const std::string& folder, bool ficheros, std::int32_t nivel, Lines& lines) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    std::error_code ignored;
    const std::string full = folder + name;
    if (!entry.is_directory(ignored)) {
      if (ficheros) lines.push_back(full);
      continue;
    }
    if (!ficheros) lines.push_back(full + "/");
    if (!entry.is_symlink(ignored) && (nivel == 0 || ContarCaracter(full + "/", '/') <= nivel))
      AddListing(full + "/", ficheros, nivel, lines);
  }
}

// The lines of a walk of root with "Subcarpetas" and full paths, found with
// std::filesystem in the order it lists each folder: every file, or every
// folder with a trailing '/'; names beginning with '.' left out; a link
// that leads to a folder counted as one and never entered.
inline Lines Listing(const std::string& root, bool ficheros, std::int32_t nivel) {
  Lines lines;
  AddListing(root + "/", ficheros, nivel, lines);
  return lines;
}
#else
// The lines of a walk of root with "Subcarpetas" and full paths, as the
// plain enumeration gives them: the system's own, one folder at a time,
// never cancelled, whatever an earlier test left.
inline Lines Listing(const std::string& root, bool ficheros, std::int32_t nivel) {
  PlainEnumeration off;
  cancelado = false;
  return Walk(root, true, ficheros, true, nivel).lines;
}
#endif

// fanout subfolders per folder down to depth, files in each folder.
inline void AddWide(TreeFixture& tree, const std::string& at, int fanout, int depth, int files) {
  tree.AddFiles(at, files, "f");
  if (depth == 0) return;
  for (int i = 0; i < fanout; ++i) {
    std::string folder = (at.empty() ? "" : at + "/") + "d" + std::to_string(i);
    tree.Add("d " + folder);
    AddWide(tree, folder, fanout, depth - 1, files);
  }
}

// Blocks every read of one folder until released, and says when one is
// blocked: the walk's reads, or all reads when not forWalk; reads of the
// folders under slow, if given, take 20 ms each.
class Blocker {
public:
  Blocker(std::string folder, bool forWalk, std::string slow = {})
      : folder_(std::move(folder)), forWalk_(forWalk), slow_(std::move(slow)) {}

  ReadAheadSeam Seam() {
    return {{}, [this](std::string_view folder, bool forWalk) {
              if (!slow_.empty() && folder.starts_with(slow_)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (folder != folder_ || (forWalk_ && !forWalk)) return true;
              std::unique_lock lock(mutex_);
              ++blocked_;
              released_.wait(lock, [&] { return free_; });
              return true;
            }};
  }
  bool Blocked() {
    std::lock_guard lock(mutex_);
    return blocked_ > 0;
  }
  int TimesBlocked() {
    std::lock_guard lock(mutex_);
    return blocked_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    free_ = true;
    released_.notify_all();
  }

private:
  std::string folder_;
  bool forWalk_;
  std::string slow_;
  std::mutex mutex_;
  std::condition_variable released_;
  int blocked_ = 0;
  bool free_ = false;
};

