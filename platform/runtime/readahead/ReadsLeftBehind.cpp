// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadsLeftBehind.h"

#include "Paths.h"
#include "Volume.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

struct Note {
  std::string volume;
  Clock::time_point noted;
};

struct Notes {
  std::mutex mutex;
  std::map<std::uint64_t, Note> notes;
  std::uint64_t last = 0;
  // Changed only with the mutex held, together with the map, so that it equals the number of
  // notes.
  std::atomic<int> count = 0;  // read without the lock: none is the common case
};

// Never destroyed: a helper left behind may end, and give back its note,
// while the process exits.
Notes& TheNotes() {
  static Notes* notes = new Notes;
  return *notes;
}

// With '/' as the delimiter, "/mnt/ab/" is not below "/mnt/a", though it starts with it. The size
// test comes first, so the index after it stays inside folder.
bool AtOrBelow(std::string_view folder, std::string_view over) {
  return folder.starts_with(over) &&
         (folder.size() == over.size() || over.ends_with(PathDelim) || folder[over.size()] == PathDelim);
}

}  // namespace

std::uint64_t NoteReadsLeftBehind(std::string_view folder) {
  Notes& notes = TheNotes();
  try {
    // Made before the lock is taken, so that finding the volume holds up no other thread.
    Note noted{VolumeOf(folder), Clock::now()};
    std::lock_guard lock(notes.mutex);
    // Numbers start at 1, which leaves 0 to mean that nothing was noted.
    const std::uint64_t note = ++notes.last;
    notes.notes.emplace(note, std::move(noted));
    ++notes.count;
    return note;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void ForgetReadsLeftBehind(std::uint64_t note) {
  Notes& notes = TheNotes();
  std::lock_guard lock(notes.mutex);
  // A note of 0 or one already given back erases nothing, and the count must then stay as it is.
  if (notes.notes.erase(note) != 0) --notes.count;
}

bool ReadsLeftBehindOver(std::string_view folder, std::chrono::milliseconds hangingAfter) {
  Notes& notes = TheNotes();
  if (notes.count == 0) return false;
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(notes.mutex);
  for (const auto& [id, note] : notes.notes)
    if (now - note.noted >= hangingAfter && AtOrBelow(folder, note.volume)) return true;
  return false;
}
