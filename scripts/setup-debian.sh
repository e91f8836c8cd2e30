#!/usr/bin/env bash
# Installs what building and testing wzk6804-update needs on Debian 12, or
# with --demo only what building and opening the demo needs.
# Idempotent and quiet: packages already present are left alone.
set -euo pipefail

# The demo: a compiler, CMake, Qt, hidapi, sd-bus (the configure step finds
# the libraries of every program) and a font to draw the window with.
DEMO_PACKAGES=(
  build-essential cmake pkg-config libhidapi-dev libudev-dev qt6-base-dev libsystemd-dev fonts-liberation
  nlohmann-json3-dev
  # the message catalogs, compiled by msgfmt, and Qt's own for the texts Qt writes itself
  gettext qt6-translations-l10n
)

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libhidapi-dev libudev-dev qt6-base-dev
  # wzk6804-flash --json (header only; the Windows build uses the same headers)
  nlohmann-json3-dev
  # udev's device events faked for the hidraw watch's test
  umockdev libumockdev-dev
  # Linux desktop files: their validators, and what cpack needs for the .deb
  desktop-file-utils appstream dpkg-dev file
  # The package checked as Debian checks it, the metainfo by both validators,
  # and udev's pkg-config file that says where udev reads rules
  lintian appstream-util udev
  # Windows cross build, and its tests under Wine on a virtual X display
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth
  # The Qt windows: a sans serif font metric-compatible with the dialogs' own
  # (a bare machine may have no font at all), and the virtual X server and
  # screen grabber that the screenshot scripts use; a Wayland compositor
  # (weston, headless) and Qt's Wayland plugin, for the windows' tests,
  # benchmark and screenshots under Wayland
  fonts-liberation x11-utils imagemagick weston qt6-wayland
  # The logind inhibitor lock over D-Bus (sd-bus), and its test against a
  # mock logind on a private bus
  libsystemd-dev python3-dbusmock dbus-daemon
  # The tests through the real kernel: a QEMU guest (its kernel is fetched
  # with apt-get download into the build tree), its initramfs's busybox, the
  # module reader that orders the modules, and the guest's test runner
  qemu-system-x86 busybox-static kmod python3
  # The fuzzers: clang with libFuzzer and the sanitizers' runtimes
  clang-14 libclang-rt-14-dev
  # The release: the reproducibility check's shuffled folder listings and its
  # report of a difference, the Windows executables' signatures, SHA256SUMS's
  # signature, and the throwaway certificate and key the tests make
  disorderfs diffoscope osslsigncode gnupg openssl
  # The owner's language: the catalogs' tools, the locales the tests run the
  # programs in, fonts for Japanese, Korean and Chinese in the windows, and
  # Qt's own catalogs (the texts Qt writes itself, as a field's context menu)
  gettext locales-all fonts-noto-cjk qt6-translations-l10n
)

if [ "${1:-}" = "--demo" ]; then
  PACKAGES=("${DEMO_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    cat >&2 <<MSG
$(basename "$0"): these packages are missing, and installing them needs root:
  ${missing[*]}
This user is not root and there is no sudo. Install them as root, then run
the command again:
  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'
Or let this user use sudo (as root: apt-get install sudo && adduser $(id -un) sudo,
then log in again).
MSG
    exit 1
  fi
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
