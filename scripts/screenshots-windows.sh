#!/usr/bin/env bash
# Pictures of the Windows demo for the README, taken under Wine on a virtual
# display: the window with the simulated controller shown, and the window after
# the update with its message box.
#
#   scripts/screenshots-windows.sh [build directory]     (default build/windows)
#
# Builds the demo if needed and writes docs/screenshots/windows-before.png and
# docs/screenshots/windows-after.png. The demo clicks Update by itself
# (WZK_DEMO_AUTOCLICK=1) a while after it shows the controller, and writes
# each step to a file (WZK_DEMO_EVENTS) that this script waits on.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/windows}")
out=docs/screenshots
env_script=scripts/wine-test-env.sh
state="$build/screenshots-wine"
caption="wzk6804 firmware update"
box="OK"
# WZK_SHOT_LANG=de: the window in that language (Wine's UI language follows
# the locale it is started in), as docs/screenshots/windows-de-after.png.
lang=${WZK_SHOT_LANG:-}
if [ -n "$lang" ]; then
  locale=$(locale -a | grep -i -m1 "^${lang}[_.].*utf-\?8$" || echo "${lang}.UTF-8")
  export LANG=$locale LC_ALL=$locale
  # The captions to find, from the catalog the build compiled.
  tr() { TEXTDOMAINDIR="$build/share/locale" LANGUAGE=$lang LC_ALL=C.UTF-8 gettext -d wzk6804-update "$1"; }
  caption=$(tr "$caption")
  box=$(tr "$box")
fi

[ -d "$build" ] || cmake --preset windows >/dev/null
cmake --build "$build" --target wzk6804-update-demo wzk_catalogs -- -j2 >/dev/null
demo="$build/app/wzk6804-update-demo.exe"
mkdir -p "$out"

events=$(mktemp)
cleanup() { "$env_script" stop "$state" || true; rm -f "$events"; }
trap cleanup EXIT
"$env_script" start "$state"
if [ -n "$lang" ]; then
  # Windows links the captions' and message boxes' fonts to its fonts for
  # Japanese, Korean and Chinese; a Wine prefix is told so here, with the
  # system's Noto CJK (fonts-noto-cjk).
  for face in Tahoma "MS Sans Serif" "Microsoft Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2"; do
    WINEPREFIX="$state/prefix" WINEDEBUG=-all wine reg add \
      'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ \
      /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1 || true
  done
fi
export DISPLAY=":$(cat "$state/display")" XAUTHORITY="$state/Xauthority"

# The X window of the top-level window captioned $1, or nothing.
x_window() { xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\"" 'index($0, name) { print $1; exit }'; }
wait_for() {  # <caption> <seconds>
  local tries=$(( $2 * 10 ))
  while [ $tries -gt 0 ]; do
    [ -n "$(x_window "$1")" ] && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  echo "screenshots-windows: no window \"$1\" after $2 s" >&2
  return 1
}
said() { grep -qx "$1" "$events"; }  # whether the demo has written this step
wait_said() {  # <step> <seconds>
  local tries=$(( $2 * 10 ))
  while [ $tries -gt 0 ]; do
    said "$1" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  echo "screenshots-windows: the demo did not say \"$1\" within $2 s" >&2
  return 1
}
# Screen area covered by the given X windows: WxH+X+Y.
area() {
  local x0=100000 y0=100000 x1=0 y1=0 id x y w h
  for id in "$@"; do
    read -r x y w h < <(xwininfo -id "$id" | awk '
      /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}')
    [ "$x" -lt "$x0" ] && x0=$x
    [ "$y" -lt "$y0" ] && y0=$y
    [ $((x + w)) -gt "$x1" ] && x1=$((x + w))
    [ $((y + h)) -gt "$y1" ] && y1=$((y + h))
  done
  echo "$((x1 - x0))x$((y1 - y0))+$x0+$y0"
}
shoot() {  # <file> <X windows...>
  local file=$1
  shift
  import -window root -crop "$(area "$@")" +repage "$file"
  echo "wrote $file"
}

# In a Wine desktop of its own the message box, centred on that desktop, is
# seen beside the window as on a small screen.
desktop_size=560x420
winpath() { WINEPREFIX="$state/prefix" WINEDEBUG=-all winepath -w "$1" 2>/dev/null; }
WZK_DEMO_AUTOCLICK=1 WZK_DEMO_EVENTS="$(winpath "$events")" \
  "$env_script" run "$state" explorer "/desktop=wzk6804,$desktop_size" "$(winpath "$demo")" &
demo_pid=$!

wait_for "$caption" 60
wait_said identified 60
sleep 0.5  # the window's last repaint reaches the screen
[ -n "$lang" ] || shoot "$out/windows-before.png" "$(x_window "$caption")"
if said clicked; then
  echo "screenshots-windows: the demo clicked Update before the first picture was taken; run again" >&2
  exit 1
fi

wait_for "$box" 60  # the message box that ends the update
sleep 0.5
shoot "$out/windows${lang:+-$lang}-after.png" "$(x_window "$caption")" "$(x_window "$box")"

kill "$demo_pid" 2>/dev/null || true
