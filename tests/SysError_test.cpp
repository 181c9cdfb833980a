// SPDX-License-Identifier: GPL-3.0-or-later
// What the failure box says of a folder's error on Windows: the system's message, but where it reads as a fault of the program.
#include "SysError.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct MessageCase {
  int code;
  const char* folder;
  int shownAs;  // the code whose message the box gives
};

const MessageCase kMessages[] = {
    // A share that has gone, in both the forms a walk's text takes.
    {ERROR_NOACCESS, "\\\\servidor\\compartida\\", ERROR_BAD_NETPATH},
    {ERROR_NOACCESS, "\\\\?\\UNC\\servidor\\compartida\\a\\", ERROR_BAD_NETPATH},
    // Anywhere else, and any other code, as the system says it.
    {ERROR_NOACCESS, "C:\\datos\\", ERROR_NOACCESS},
    {ERROR_NOACCESS, "\\\\?\\C:\\datos\\", ERROR_NOACCESS},
    {ERROR_NETNAME_DELETED, "\\\\servidor\\compartida\\", ERROR_NETNAME_DELETED},
};

TEST(FolderErrorMessage, is_the_systems_but_a_share_that_went_is_said_to_be_out_of_reach) {
  for (const MessageCase& c : kMessages)
    EXPECT_EQ(FolderErrorMessage(c.code, c.folder), SysErrorMessage(c.shownAs)) << c.folder << " " << c.code;
}

}  // namespace
