# SPDX-License-Identifier: GPL-3.0-or-later
# The package's version and release date, from one place: the project's
# history. KD_PACKAGE_VERSION is the program's own version, which its version
# record keeps, followed by "+git" and the number of commits up to the one
# built, so that a package built from a later commit replaces one from an
# earlier; KD_RELEASE_DATE (YYYY-MM-DD) and KD_RELEASE_TIME (RFC 2822) are
# that commit's date, KD_RELEASE_COMMIT its short name. Outside a git
# checkout: the program's version, and the date of the last change to
# this file's tree as the source gives it (its CMakeLists.txt).
find_package(Git QUIET)
set(KD_PACKAGE_VERSION ${PROJECT_VERSION})
set(KD_RELEASE_COMMIT "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%h%n%cs%n%cD
                  OUTPUT_VARIABLE last RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-list --count HEAD
                  OUTPUT_VARIABLE commits RESULT_VARIABLE countFailed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND NOT countFailed)
    string(REPLACE "\n" ";" last "${last}")
    list(GET last 0 KD_RELEASE_COMMIT)
    list(GET last 1 KD_RELEASE_DATE)
    list(GET last 2 KD_RELEASE_TIME)
    set(KD_PACKAGE_VERSION "${PROJECT_VERSION}+git${commits}")
  endif()
  # A commit, or a checkout of another, configures again.
  if(EXISTS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
  endif()
endif()
if(NOT KD_RELEASE_COMMIT)
  file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt KD_RELEASE_DATE "%Y-%m-%d" UTC)
  file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt KD_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
