#!/bin/sh
# Installs the Debian packages the build, the tests and the window need, when they are missing.
set -e
PKGS="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux libgtest-dev libbenchmark-dev socat xvfb xdotool imagemagick gpsd gpsd-clients gpsd-tools gpsbabel libpugixml-dev libxml2-utils openbox x11-utils"
# The tests' real TNC. It must never run as a service here: the tests start it themselves.
SERVICE_PKGS="direwolf"
missing_of() {
  out=""
  for p in $1; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out="$out $p"
  done
  echo "$out"
}
missing=$(missing_of "$PKGS")
missing_services=$(missing_of "$SERVICE_PKGS")
[ -z "$missing" ] && [ -z "$missing_services" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
  echo "installing:$missing"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
if [ -n "$missing_services" ]; then
  echo "installing, with no service started:$missing_services"
  # invoke-rc.d asks policy-rc.d, and 101 means "do not start"; one already there is kept.
  guard=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod 755 /usr/sbin/policy-rc.d
    guard=yes
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing_services || status=$?
  [ -n "$guard" ] && $SUDO rm -f /usr/sbin/policy-rc.d
  [ -z "$status" ] || exit "$status"
  # A service that is enabled would start at the next boot: it is not wanted there either.
  if command -v systemctl >/dev/null 2>&1; then
    $SUDO systemctl disable --now direwolf.service >/dev/null 2>&1 || true
  fi
fi
