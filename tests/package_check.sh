#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder and checks it as an
# installer would: metadata valid, files where they belong, dependencies
# that include what the program loads at run time, lintian with no error or
# warning (informational tags shown, not failed on), and a program that
# starts.
# Also checks the syntax of the Windows resource script.
# Usage: package_check.sh BUILD_DIR VERSION [RUNNER...] (RUNNER: what runs the
# program of another processor, qemu-user for arm64)
# Exits 77 (skipped) when the tools it needs are not installed; the test
# command installs them.
set -euo pipefail
BUILD="$1"
VERSION="$2"
shift 2
RUNNER=("$@")
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (bash scripts/test installs it)"; exit 77; }
done
WORK="$(mktemp -d)"
trap 'kill "${PROGRAM:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >/dev/null
DEB="$(ls "$WORK"/out/kelvorin-dunmarel_"$VERSION"_*.deb)" || fail "no package built"
[[ "$(dpkg-deb -f "$DEB" Package)" == kelvorin-dunmarel ]] || fail "package name"
[[ "$(dpkg-deb -f "$DEB" Version)" == "$VERSION" ]] || fail "package version"
metainfo="$WORK/root/usr/share/metainfo/es.kelvorin.KelvorinDunmarel.metainfo.xml"

depends="$(dpkg-deb -f "$DEB" Depends)"
for needed in qt6-translations-l10n libqscintilla2-qt6-l10n libqscintilla2-qt6-15 libqt6widgets6 libqt6svg6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$DEB" "$WORK/root"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo release is not $VERSION"
for path in usr/bin/kelvorin-dunmarel \
            usr/share/applications/es.kelvorin.KelvorinDunmarel.desktop \
            usr/share/icons/hicolor/scalable/apps/kelvorin-dunmarel.svg \
            usr/share/metainfo/es.kelvorin.KelvorinDunmarel.metainfo.xml; do
  [[ -f "$WORK/root/$path" ]] || fail "package lacks /$path"
done
[[ -x "$WORK/root/usr/bin/kelvorin-dunmarel" ]] || fail "program not executable"
unexpected="$(dpkg-deb -c "$DEB" | awk '{print $6}' | grep -v -E '^\./usr/(bin|share/(applications|icons|metainfo|doc|man|man/man1))(/|$)|^\./(usr/(share/)?)?$' || true)"
[[ -z "$unexpected" ]] || fail "files outside their places: $unexpected"

lintian --display-info --fail-on error,warning "$DEB" 2> >(grep -v 'running with root privileges' >&2) \
  || fail "lintian found errors or warnings"

desktop-file-validate "$WORK/root/usr/share/applications/es.kelvorin.KelvorinDunmarel.desktop" \
  || fail "desktop entry invalid"
appstreamcli validate --no-net "$WORK/root/usr/share/metainfo/es.kelvorin.KelvorinDunmarel.metainfo.xml" \
  || fail "metainfo invalid"

QT_QPA_PLATFORM=offscreen ${RUNNER[@]+"${RUNNER[@]}"} "$WORK/root/usr/bin/kelvorin-dunmarel" >"$WORK/program.log" 2>&1 &
PROGRAM=$!
sleep 3
kill -0 "$PROGRAM" 2>/dev/null || { cat "$WORK/program.log" >&2; fail "the packaged program did not stay up"; }

x86_64-w64-mingw32-windres --preprocessor=cpp -O coff \
  -i "$BUILD/app/kelvorin-dunmarel.rc" -o "$WORK/resources.res" || fail "resource script invalid"
echo "package checks passed"
