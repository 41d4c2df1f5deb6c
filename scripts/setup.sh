#!/bin/sh
# Installs the Debian packages the build and the tests need (only those missing).
# With --fuzz (or ZR_FUZZ=ON in the environment) also clang and libFuzzer, for
# the fuzz targets of cmake -DZR_FUZZ=ON.
set -eu
PACKAGES="g++ cmake make pkg-config lld libgtest-dev libgmock-dev libbenchmark-dev \
libicu-dev libssl-dev nlohmann-json3-dev libpugixml-dev libsystemd-dev libsodium-dev \
libcurl4-openssl-dev liburiparser-dev dbus-daemon xdg-utils psmisc \
libcairo2-dev libpango1.0-dev librsvg2-dev libgdk-pixbuf-2.0-dev zlib1g-dev fonts-inter fonts-dejavu-core fonts-noto-cjk \
libx11-dev libx11-xcb-dev libxi-dev libxrandr-dev libxext-dev libxfixes-dev libxkbcommon-dev libxkbcommon-x11-dev \
libxtst-dev libglib2.0-dev gsettings-desktop-schemas libcanberra-dev xvfb x11-xkb-utils xkb-data \
xfwm4 openbox xfce4-panel \
xclip \
libwebkit2gtk-4.1-dev dpkg-dev lintian"
if [ "${1:-}" = "--fuzz" ] || [ "${ZR_FUZZ:-}" = "ON" ]; then
  PACKAGES="$PACKAGES clang libclang-rt-14-dev"
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
