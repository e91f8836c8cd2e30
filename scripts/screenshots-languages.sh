#!/usr/bin/env bash
# The documentation's screenshots in other languages: each window after a
# complete demo update, with its OK box, in German and Japanese (the Linux
# window under Xvfb, the Windows window under Wine, the page in chromium),
# and the command line's --help and a failed run in Russian. Writes
# docs/screenshots/{linux,windows,web}-{de,ja}-after.png and
# docs/screenshots/cli-ru.txt.
#
#   scripts/screenshots-languages.sh [--linux] [--windows] [--web] [--cli]   (no flag: all)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=docs/screenshots
LANGS=(de ja)
mkdir -p "$OUT"

locale_of() { locale -a | grep -i -m1 "^$1[_.].*utf-\\?8$" || echo C.UTF-8; }

# Under the X server that linux() starts: the demo clicks Update by itself,
# and says when the outcome's box is up.
linux_under() {
  local name=$1 log
  log=$(mktemp)
  WZK_DEMO_AUTOCLICK=1 build/linux/app/wzk6804-update-demo >"$log" 2>/dev/null &
  local pid=$!
  for _ in $(seq 300); do grep -q '^outcome' "$log" && break; sleep 0.1; done
  sleep 0.7  # the box's last repaint reaches the screen
  import -window root png:- | convert png:- -trim +repage "$OUT/$name"
  kill "$pid" 2>/dev/null || true
  rm -f "$log"
  echo "wrote $OUT/$name"
}

linux() {
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target wzk6804-update-demo wzk_catalogs >/dev/null
  for lang in "${LANGS[@]}"; do
    LANGUAGE=$lang LC_ALL=$(locale_of "$lang") xvfb-run -a -s "-screen 0 560x460x24" "$0" --linux-under "linux-$lang-after.png"
  done
}

windows() {
  for lang in "${LANGS[@]}"; do WZK_SHOT_LANG=$lang scripts/screenshots-windows.sh; done
}

web() {
  scripts/setup-web.sh
  export NODE_PATH=/usr/share/nodejs
  cmake --preset web-test >/dev/null
  cmake --build --preset web-test >/dev/null
  for lang in "${LANGS[@]}"; do WZK_SHOT_LANG=$lang node web/tests/screenshots.mjs build/web-test/site; done
}

# The command line in Russian: --help, and a failed update (the simulated
# controller refuses the erase of block 30), and a usage error.
cli() {
  cmake --build --preset linux --target wzk6804-flash wzk_catalogs >/dev/null
  local flash=build/linux/app/wzk6804-flash
  {
    echo '$ LANGUAGE=ru wzk6804-flash --help'
    LANGUAGE=ru LC_ALL=$(locale_of ru) "$flash" --help
    echo
    echo '$ WZK_DEMO_CONTROLLERS=0221:fail=30 LANGUAGE=ru wzk6804-flash --demo; echo $?'
    WZK_DEMO_CONTROLLERS=0221:fail=30 LANGUAGE=ru LC_ALL=$(locale_of ru) "$flash" --demo 2>&1 && echo 0 || echo $?
    echo
    echo '$ LANGUAGE=ru wzk6804-flash --list --repeat; echo $?'
    LANGUAGE=ru LC_ALL=$(locale_of ru) "$flash" --list --repeat 2>&1 && echo 0 || echo $?
  } > "$OUT/cli-ru.txt"
  echo "wrote $OUT/cli-ru.txt"
}

parts=()
for arg in "$@"; do
  case "$arg" in
    --linux) parts+=(linux) ;;
    --windows) parts+=(windows) ;;
    --web) parts+=(web) ;;
    --cli) parts+=(cli) ;;
    --linux-under) linux_under "$2"; exit 0 ;;
    *) echo "usage: $0 [--linux] [--windows] [--web] [--cli]" >&2; exit 2 ;;
  esac
done
[ ${#parts[@]} -gt 0 ] || parts=(linux windows web cli)
for p in "${parts[@]}"; do "$p"; done
