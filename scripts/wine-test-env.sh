#!/bin/sh
# The Wine environment the Windows tests run in: a private prefix, no dialogs,
# no debug chatter, and an X display of its own, so that CI runs unattended.
#
#   wine-test-env.sh run <dir> <program.exe> [args...]   run one test program
#   wine-test-env.sh start <dir>                          start the Xvfb display
#   wine-test-env.sh stop <dir>                           stop Wine and the display
#
# <dir> holds everything: prefix/ (created on first use), the display's number,
# the Xvfb pid and its cookie file. Test programs may run before "start" (CTest
# lists a program's cases before any test runs); they then get no display,
# which only windowed tests need.
set -eu

command=${1:?command}
dir=${2:?state directory}
shift 2

export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
# No Mono or Gecko install prompts (the tests need neither .NET nor HTML), and
# no menu entries or file associations written into the home directory.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

log() { printf 'wine-test-env: %s\n' "$*" >&2; }

xvfb_alive() {
  [ -f "$dir/xvfb.pid" ] && kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null
}

# Creates the prefix once; concurrent callers wait for the first one.
ensure_prefix() {
  [ -f "$WINEPREFIX/.wzk-ready" ] && return 0
  mkdir -p "$dir"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.wzk-ready" ]; then
      rm -rf "$WINEPREFIX"
      if ! DISPLAY= wineboot --init >"$dir/wineboot.log" 2>&1; then
        log "wineboot failed, see $dir/wineboot.log"
        exit 1
      fi
      touch "$WINEPREFIX/.wzk-ready"
    fi
  ) 9>"$dir/.lock"
}

# On a bare X server with no window manager Wine waits about 2 s whenever a
# captioned top-level window is hidden; unmanaged windows skip that wait.
ensure_unmanaged() {
  exe=$(basename "$1")
  stamp="$dir/unmanaged/$exe"
  [ -f "$stamp" ] && return 0
  mkdir -p "$dir/unmanaged"
  if wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\X11 Driver" \
    /v Managed /t REG_SZ /d N /f >/dev/null 2>&1; then
    touch "$stamp"
  else
    log "could not mark $exe unmanaged; its hidden windows will be slow"
  fi
}

# Starts the Wine server and Wine's own services (explorer, plugplay, ...) with
# their output on /dev/null. Started by a test program instead, they would
# inherit its output, and CTest, which reads that to its end, would wait for
# them to exit too. Persistence: seconds the server outlives its last client.
start_wine_detached() {
  # Fails harmlessly when a server is running already.
  wineserver "-p$1" </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

case "$command" in
  run)
    program=${1:?program}
    ensure_prefix
    ensure_unmanaged "$program"
    if xvfb_alive; then
      export DISPLAY=":$(cat "$dir/display")"
      export XAUTHORITY="$dir/Xauthority"
    else
      # Outside the fixture (CTest listing a program's cases, or a run by hand).
      unset DISPLAY
      start_wine_detached 10
    fi
    exec wine "$@"
    ;;
  start)
    ensure_prefix
    xvfb_alive && exit 0
    rm -f "$dir/xvfb.pid" "$dir/display"
    # Only clients holding the cookie may connect; the server learns it from
    # the file at start-up, the clients from the entry for its display.
    cookie=$(mcookie)
    : >"$dir/Xauthority"
    xauth -q -f "$dir/Xauthority" add :0 . "$cookie"
    exec 8>"$dir/display.fd"
    Xvfb -displayfd 8 -auth "$dir/Xauthority" -nolisten tcp -noreset \
      -screen 0 1024x768x24 >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    exec 8>&-
    tries=0
    while [ ! -s "$dir/display.fd" ]; do
      tries=$((tries + 1))
      if [ $tries -gt 100 ] || ! xvfb_alive; then
        log "Xvfb did not start, see $dir/xvfb.log"
        exit 1
      fi
      sleep 0.1
    done
    number=$(tr -dc 0-9 <"$dir/display.fd")
    xauth -q -f "$dir/Xauthority" add ":$number" . "$cookie"
    echo "$number" >"$dir/display"
    # A server left from runs outside the fixture knows no display: replace it
    # with one that lives until "stop".
    wineserver --kill 2>/dev/null || true
    export DISPLAY=":$number" XAUTHORITY="$dir/Xauthority"
    start_wine_detached ""
    ;;
  stop)
    [ -d "$WINEPREFIX" ] && wineserver --kill 2>/dev/null || true
    if xvfb_alive; then
      kill "$(cat "$dir/xvfb.pid")"
    fi
    rm -f "$dir/xvfb.pid" "$dir/display" "$dir/display.fd"
    ;;
  *)
    log "unknown command $command"
    exit 2
    ;;
esac
