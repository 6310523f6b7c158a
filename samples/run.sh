#!/bin/sh
# make run: replays the bundled drive in the window at ten times its own pace, then leaves the
# keys to the user (without the user's settings: the script answers every prompt). When the
# program says it can open no display, the drive is replayed headless instead and a picture of
# the last screen is written.
#   GPSVIEW: the program (default build/gpsview); RUN_DIR: where the headless replay writes
#   (default build/run).
cd "$(dirname "$0")/.." || exit 1
gpsview=${GPSVIEW:-build/gpsview}
out=${RUN_DIR:-build/run}
mkdir -p "$out" || exit 1
no_display="no display can be opened"

# The program's standard error goes to the terminal as it comes and into a file, so that its
# answer can be read afterwards; tee -i stays for the program's last words after a Ctrl-C.
exec 3>&1
{ "$gpsview" --no-config --script samples/drive.script --pace-clock 10 2>&1 1>&3 3>&-; echo $? > "$out/window.status"; } |
  tee -i "$out/window.err" >&2
status=$(cat "$out/window.status")
if [ "$status" != 1 ] || ! grep -q "$no_display" "$out/window.err"; then
  exit "$status"
fi

records=$(grep -c '^SONY' samples/kent-run.log)
{ cat samples/drive.script; echo "wait records $records"; echo "snap last-screen"; echo "key E"; } > "$out/headless.script"
echo "No display: replaying headless."
"$gpsview" --no-config --headless --script "$out/headless.script" --snap-dir "$out"
status=$?
echo "The last screen is in $out/last-screen.png (and its text in $out/last-screen.txt)."
exit $status
