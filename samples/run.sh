#!/bin/sh
# make run: replays the bundled drive in the window at a pace a person can watch, then leaves
# the keys to the user. Without a display it replays headless and writes a picture of the last screen.
cd "$(dirname "$0")/.." || exit 1
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  exec build/gpsview --script samples/drive.script --pace 10
fi
out=build/run
mkdir -p "$out"
records=$(grep -c '^SONY' samples/kent-run.log)
{ cat samples/drive.script; echo "wait records $records"; echo "snap last-screen"; echo "key E"; } > "$out/headless.script"
echo "No display: replaying headless."
build/gpsview --headless --script "$out/headless.script" --snap-dir "$out"
status=$?
echo "The last screen is in $out/last-screen.png (and its text in $out/last-screen.txt)."
exit $status
