#!/bin/sh
# Installs the Debian packages the build, the tests and the window need, when they are missing.
set -e
PKGS="cmake g++ make pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux libgtest-dev libbenchmark-dev socat xvfb xdotool imagemagick gpsd gpsd-clients gpsd-tools libgps-dev gpsbabel libpugixml-dev libxml2-utils"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
