#!/usr/bin/env bash
# Installs what building and testing wzk6804-update needs on Debian 12.
# Idempotent and quiet: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libhidapi-dev qt6-base-dev
  # Linux desktop files: their validators, and what cpack needs for the .deb
  desktop-file-utils appstream dpkg-dev file
  # The package checked as Debian checks it, the metainfo by both validators,
  # and udev's pkg-config file that says where udev reads rules
  lintian appstream-util udev
  # Windows cross build, and its tests under Wine on a virtual X display
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth
  # The Qt windows: a sans serif font metric-compatible with the dialogs' own
  # (a bare machine may have no font at all), and the virtual X server and
  # screen grabber that the screenshot scripts use
  fonts-liberation x11-utils imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
