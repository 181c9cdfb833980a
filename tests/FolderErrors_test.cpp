// SPDX-License-Identifier: GPL-3.0-or-later
// What the walk makes of a folder that fails to open: passed over in silence,
// noted and passed over, or the end of the walk.
#include "Listado.h"

#include "ReadAheadFixture.h"
#include "TreeFixture.h"
#include "WalkRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

enum class Outcome {
  Silent,  // as a folder that is not there: nothing from inside, nothing said
  Noted,   // nothing from inside, the walk goes on, and the error is kept
  Stops,   // the walk stops there, keeping what it listed, and the error is kept
};

struct ErrorCase {
  const char* name;
  int code;
  Outcome outcome;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

const ErrorCase kErrorCases[] = {
#ifdef _WIN32
    {"access_denied", ERROR_ACCESS_DENIED, Outcome::Silent},
    {"path_not_found", ERROR_PATH_NOT_FOUND, Outcome::Silent},
    {"not_a_folder", ERROR_DIRECTORY, Outcome::Silent},
    {"network_name_deleted", ERROR_NETNAME_DELETED, Outcome::Noted},
    {"unexpected_network_error", ERROR_UNEXP_NET_ERR, Outcome::Noted},
    {"network_path_not_found", ERROR_BAD_NETPATH, Outcome::Noted},
    {"network_unreachable", ERROR_NETWORK_UNREACHABLE, Outcome::Noted},
    {"semaphore_timeout", ERROR_SEM_TIMEOUT, Outcome::Noted},
    {"device_failure", ERROR_GEN_FAILURE, Outcome::Noted},
    {"io_device_error", ERROR_IO_DEVICE, Outcome::Noted},
    {"too_many_open_files", ERROR_TOO_MANY_OPEN_FILES, Outcome::Stops},
#else
    {"no_such_folder", ENOENT, Outcome::Silent},
    {"access_denied", EACCES, Outcome::Silent},
    {"not_permitted", EPERM, Outcome::Silent},
    {"a_link_in_the_way", ELOOP, Outcome::Silent},
    {"not_a_folder", ENOTDIR, Outcome::Silent},
    {"io_error", EIO, Outcome::Noted},
    {"connection_lost", ENOTCONN, Outcome::Noted},
    {"connection_reset", ECONNRESET, Outcome::Noted},
    {"connection_timed_out", ETIMEDOUT, Outcome::Noted},
    {"host_down", EHOSTDOWN, Outcome::Noted},
    {"stale_handle", ESTALE, Outcome::Noted},
    {"no_such_device", ENODEV, Outcome::Noted},
    {"too_many_open_files", EMFILE, Outcome::Stops},
    {"too_many_in_the_system", ENFILE, Outcome::Stops},
#endif
};

// Which folder fails: the start folder, or a subfolder with a subfolder
// and files of its own.
enum class Failing { Start, Subfolder };

class FolderErrors : public testing::TestWithParam<std::tuple<ErrorCase, Failing>> {
protected:
  void SetUp() override { cancelado = false; }

  TreeFixture tree{{"d a", "f a/x", "d b", "f b/y", "d b/c", "f b/c/z", "d e", "f e/w"}};
};

TEST_P(FolderErrors, each_error_is_passed_over_silently_noted_or_stops_the_walk) {
  const auto& [errorCase, failing] = GetParam();
  const std::string start = tree.Root() + PathDelim;
  const std::string failed = failing == Failing::Start ? start : tree.Path("b/");
  const Lines whole = Listing(tree.Root(), true, 0);
  const auto firstInside = std::find_if(whole.begin(), whole.end(), [&](const std::string& l) { return l.starts_with(failed); });
  Lines expected;
  if (errorCase.outcome == Outcome::Stops) {
    expected.assign(whole.begin(), firstInside);
  } else {
    std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected),
                 [&](const std::string& l) { return !l.starts_with(failed); });
  }

  ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view folder) {
    return folder == failed ? errorCase.code : 0;
  }});
  EXPECT_EQ(Walk(start, true, true, true).lines, expected);
  if (errorCase.outcome == Outcome::Silent) {
    EXPECT_EQ(errorListado, 0);
    EXPECT_EQ(numCarpetasIlegibles, 0);
    EXPECT_EQ(carpetaErrorListado, "");
  } else {
    EXPECT_EQ(errorListado, errorCase.code);
    EXPECT_EQ(numCarpetasIlegibles, 1);
    EXPECT_EQ(carpetaErrorListado, failed);
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, FolderErrors,
                         testing::Combine(testing::ValuesIn(kErrorCases), testing::Values(Failing::Start, Failing::Subfolder)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Failing::Start ? "_in_the_start_folder" : "_in_a_subfolder");
                         });

#ifdef _WIN32
constexpr int kReadError = ERROR_NETNAME_DELETED;
#else
constexpr int kReadError = EIO;
#endif

// Every folder but the start fails: each is counted, the first the walk met
// is the one named, and the next walk, whole, says nothing.
TEST(FolderErrors, several_unreadable_folders_are_counted_and_the_first_is_named) {
  TreeFixture tree{{"f uno", "d a", "f a/x", "d b", "f b/y", "d b/c", "d e", "f e/w"}};
  const std::string start = tree.Path("");
  const Lines folders = Listing(tree.Root(), false, 0);
  {
    ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view folder) {
      return folder != start ? kReadError : 0;
    }});
    EXPECT_EQ(Walk(start, true, true, true).lines, Lines{start + "uno"});
    EXPECT_EQ(errorListado, kReadError);
    EXPECT_EQ(numCarpetasIlegibles, 3);  // a, b and e; b/c is never reached
    EXPECT_EQ(carpetaErrorListado, folders.front());
  }
  EXPECT_EQ(Walk(start, true, true, true).lines, Listing(tree.Root(), true, 0));
  EXPECT_EQ(errorListado, 0);
  EXPECT_EQ(numCarpetasIlegibles, 0);
}

#ifdef _WIN32
constexpr int kNotThere = ERROR_PATH_NOT_FOUND;
#else
constexpr int kNotThere = ENOENT;
#endif

struct DropOutCase {
  const char* name;
  bool startStillThere;  // else the start folder has gone too, as a share that dropped out
  friend void PrintTo(const DropOutCase& c, std::ostream* os) { *os << c.name; }
};

class GoneSubfolders : public testing::TestWithParam<DropOutCase> {};

// Once the start folder is listed, every subfolder seems gone, as a share
// that drops out may show them: at the end the start folder is looked at
// once more. Still there, the folders had gone and nothing is said; gone
// too, the listing is not whole, and the start folder is named.
TEST_P(GoneSubfolders, the_start_folder_is_looked_at_again_at_the_end) {
  TreeFixture tree{{"f uno", "d a", "f a/x", "d b", "f b/y"}};
  const std::string start = tree.Path("");
  int startOpened = 0;
  ScopedSeam seam(ReadAheadSeam{.openError = [&](std::string_view folder) {
    if (folder != start) return kNotThere;
    return ++startOpened > 1 && !GetParam().startStillThere ? kNotThere : 0;
  }});
  EXPECT_EQ(Walk(start, true, true, true).lines, Lines{start + "uno"});
  EXPECT_EQ(startOpened, 2);
  if (GetParam().startStillThere) {
    EXPECT_EQ(errorListado, 0);
    EXPECT_EQ(numCarpetasIlegibles, 0);
  } else {
    EXPECT_EQ(errorListado, kNotThere);
    EXPECT_EQ(numCarpetasIlegibles, 1);
    EXPECT_EQ(carpetaErrorListado, start);
  }
}

INSTANTIATE_TEST_SUITE_P(DropOut, GoneSubfolders,
                         testing::Values(DropOutCase{"folders_removed", true}, DropOutCase{"share_gone", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
