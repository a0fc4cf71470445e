#!/usr/bin/env bash
# Wine session for the integration tests and the run command.
#
#   wine-session.sh up STATE_DIR     start a display (Xvfb unless VANTREL_USE_DISPLAY=1 and DISPLAY is
#                                    set), create or reuse the Wine prefix STATE_DIR/prefix, set
#                                    Managed=N, start one persistent wineserver; write STATE_DIR/env
#   wine-session.sh down STATE_DIR   wineserver -k and stop the display started by "up"
#   wine-session.sh run EXE [ARGS]   up, run EXE in the foreground, down (state in build/run-session)
set -euo pipefail

cmd=${1:-}
shift || true

start_xvfb() {
  local state=$1 n
  for n in $(seq 90 140); do
    [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 100); do
      if [ -S /tmp/.X11-unix/X$n ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
        echo "$pid" >"$state/xvfb.pid"
        echo ":$n"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "wine-session: no free display for Xvfb" >&2
  return 1
}

up() {
  local state
  state=$(realpath -m "$1")
  mkdir -p "$state"
  local display
  if [ "${VANTREL_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    display=$DISPLAY
    rm -f "$state/xvfb.pid"
  else
    display=$(start_xvfb "$state")
  fi
  export DISPLAY=$display WINEPREFIX=$state/prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  mkdir -p "$WINEPREFIX"
  # One persistent server for the whole session: every later program starts in a fraction of a second.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 20 wineserver -p </dev/null >/dev/null 2>&1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # A new prefix takes seconds; on a heavily loaded machine it can stall: retry once afresh.
    if ! timeout 180 wineboot -i >"$state/wineboot.log" 2>&1; then
      echo "wine-session: wineboot stalled, retrying" >&2
      wineserver -k </dev/null >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
      mkdir -p "$WINEPREFIX"
      timeout 20 wineserver -p </dev/null >/dev/null 2>&1
      timeout 300 wineboot -i >"$state/wineboot.log" 2>&1
    fi
  fi
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  cat >"$state/env" <<ENV
export DISPLAY=$DISPLAY
export WINEPREFIX=$WINEPREFIX
export WINEARCH=win64
export WINEDEBUG=$WINEDEBUG
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES"
ENV
  echo "wine-session: up (DISPLAY=$DISPLAY, WINEPREFIX=$WINEPREFIX)"
}

down() {
  local state
  state=$(realpath -m "$1")
  if [ -f "$state/env" ]; then
    # shellcheck disable=SC1091
    . "$state/env"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid"
  fi
  echo "wine-session: down"
}

case "$cmd" in
  up) up "$1" ;;
  down) down "$1" ;;
  run)
    exe=$1
    shift
    state=$(dirname "$0")/../build/run-session
    up "$state"
    trap 'down "$state"' EXIT INT TERM
    # shellcheck disable=SC1091
    . "$state/env"
    wine "$exe" "$@"
    ;;
  *)
    echo "usage: $0 up|down STATE_DIR | run EXE [ARGS]" >&2
    exit 2
    ;;
esac
