#!/bin/sh
# The package as Debian's tools see it (part of make test): the .deb that make deb built passes
# lintian without errors, installs into an empty root with dpkg and is removed from it leaving
# nothing, with its programs stripped; the manual pages read without a warning from man; the
# desktop entry passes desktop-file-validate.
#   sh scripts/check-package.sh BUILD_DIR
set -e
build=${1:-build}
src=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$build"/package/gpsview_*.deb 2>/dev/null | head -n 1)
fail() { echo "check-package: $*" >&2; exit 1; }
[ -n "$deb" ] || fail "no .deb in $build/package (make deb)"

for page in "$src"/docs/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot read $page"
  [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done
desktop-file-validate "$src/docs/gpsview.desktop" || fail "desktop-file-validate refuses docs/gpsview.desktop"

# lintian says "running with root privileges is not recommended!" as root: that is no finding.
status=0
found=$(lintian --fail-on error "$deb" 2>&1) || status=$?
printf '%s\n' "$found" | grep -v 'running with root privileges' | grep . || true
[ "$status" -eq 0 ] || fail "lintian finds errors in $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The libraries it depends on are the machine's, not this root's.
dpkg --root="$root" --log=/dev/null --force-not-root --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg cannot install $deb"
for f in usr/bin/gpsview usr/bin/receiver_sim usr/bin/link_sim usr/bin/gpx2log \
         usr/share/man/man1/gpsview.1.gz usr/share/applications/gpsview.desktop \
         usr/share/icons/hicolor/scalable/apps/gpsview.svg usr/share/icons/hicolor/48x48/apps/gpsview.png \
         usr/share/doc/gpsview/copyright usr/share/doc/gpsview/examples/kent-run.log; do
  [ -e "$root/$f" ] || fail "the package does not install /$f"
done
for p in gpsview receiver_sim link_sim gpx2log; do
  file -L "$root/usr/bin/$p" | grep -q ', stripped' || fail "/usr/bin/$p is not stripped"
  "$root/usr/bin/$p" --help >/dev/null || fail "/usr/bin/$p --help does not exit 0"
done
dpkg --root="$root" --log=/dev/null --force-not-root -P gpsview >/dev/null 2>&1 || fail "dpkg cannot remove gpsview"
left=$(cd "$root" && find . -path ./var -prune -o ! -name . -print)
[ -z "$left" ] || fail "removing gpsview leaves: $left"
echo "check-package: $(basename "$deb") passes lintian, installs and removes cleanly"
