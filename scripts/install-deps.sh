#!/bin/sh
# Installs the Debian packages that are missing.
#
#   sh scripts/install-deps.sh run    what building and running the program needs (make run)
#   sh scripts/install-deps.sh test   that, and what the tests need (make test)
#
# The tests drive a real gpsd. It is installed so that it neither runs as a service nor claims
# USB serial adapters when they are plugged in (its hot-plug rules match the CP210x, PL2303 and
# ATEN adapters GPS receivers hang on, and would fight gpsview for the port).
set -e
WHAT="${1:-test}"
RUN_PKGS="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux libpugixml-dev libgps-dev libpq-dev"
TEST_PKGS="libgtest-dev libbenchmark-dev socat xvfb xdotool imagemagick gpsd gpsd-clients gpsd-tools gpsbabel libxml2-utils openbox x11-utils faketime lintian desktop-file-utils man-db file postgresql-15 postgresql-15-postgis-3 valgrind ltrace"
case "$WHAT" in
  run) PKGS="$RUN_PKGS" ;;
  test) PKGS="$RUN_PKGS $TEST_PKGS" ;;
  *) echo "usage: install-deps.sh run|test" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# gpsd reads these from /etc/default/gpsd: no daemon at boot, no hot-plugged USB devices.
quiet_gpsd() {
  f=/etc/default/gpsd
  if [ -f "$f" ] && grep -q '^START_DAEMON="false"' "$f" && grep -q '^USBAUTO="false"' "$f"; then
    :
  else
    tmp=$(mktemp)
    [ -f "$f" ] && grep -v '^START_DAEMON=\|^USBAUTO=' "$f" > "$tmp" || true
    printf 'START_DAEMON="false"\nUSBAUTO="false"\n' >> "$tmp"
    $SUDO install -m 644 "$tmp" "$f"
    rm -f "$tmp"
  fi
  # Where systemd runs, its socket and service stay off.
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
    for unit in gpsd.socket gpsd.service; do
      if [ "$(systemctl is-enabled "$unit" 2>/dev/null)" != "masked" ]; then
        $SUDO systemctl disable --now "$unit" >/dev/null 2>&1 || true
        $SUDO systemctl mask "$unit" >/dev/null 2>&1 || true
      fi
    done
  fi
}

missing=""
for p in $PKGS; do
  installed "$p" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  case " $missing " in *" gpsd "*) quiet_gpsd ;; esac
  $SUDO apt-get update -qq
  # --force-confold keeps the /etc/default/gpsd written above.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o Dpkg::Options::=--force-confold $missing
fi
if [ "$WHAT" = test ] && installed gpsd; then quiet_gpsd; fi

# The tests' real TNC. It must never run as a service here: the tests start it themselves.
if [ "$WHAT" = test ] && ! installed direwolf; then
  echo "installing, with no service started: direwolf"
  # invoke-rc.d asks policy-rc.d, and 101 means "do not start"; one already there is kept.
  guard=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    guard=yes
  fi
  [ -n "$missing" ] || $SUDO apt-get update -qq
  status=""
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends direwolf || status=$?
  [ -n "$guard" ] && $SUDO rm -f /usr/sbin/policy-rc.d
  [ -z "$status" ] || exit "$status"
  # A service that is enabled would start at the next boot: it is not wanted there either.
  if [ -d /run/systemd/system ] && command -v systemctl >/dev/null 2>&1; then
    $SUDO systemctl disable --now direwolf.service >/dev/null 2>&1 || true
  fi
fi
exit 0
