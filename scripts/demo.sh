#!/usr/bin/env bash
# Runs the client against the local demo site.
#
# With a DISPLAY the client opens there and runs until its window is closed.
# Without one the script starts its own Xvfb and openbox, waits until the
# client has loaded the demo page, writes a screenshot (./kiru-demo.png or
# $KIRU_DEMO_SCREENSHOT), prints its path and stops everything it started.
# The demo site listens on 127.0.0.1:$KIRU_DEMO_PORT (default 8765).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIRU_BUILD_DIR:-$root/build}
port=${KIRU_DEMO_PORT:-8765}
screenshot=${KIRU_DEMO_SCREENSHOT:-$PWD/kiru-demo.png}
wait_seconds=60

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

work=$(mktemp -d)
started=()  # pids of what this script started, stopped in reverse order

stop_started() {
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop_started EXIT

# Waits until the command succeeds, once every 0.2 s, for at most $wait_seconds.
wait_for() {
  local tries=$((wait_seconds * 5))
  until "$@"; do
    tries=$((tries - 1))
    if ((tries <= 0)); then return 1; fi
    sleep 0.2
  done
}

alive() { kill -0 "$1" 2>/dev/null; }

"$build/demo/kiru-demo-site" --port "$port" >"$work/site.log" 2>&1 &
site_pid=$!
started+=("$site_pid")
if ! wait_for grep -q "listening on" "$work/site.log"; then
  echo "the demo site did not start:" >&2
  cat "$work/site.log" >&2
  exit 1
fi
site_url="http://127.0.0.1:$port/"
echo "demo site: $site_url"

if [ -n "${DISPLAY:-}" ]; then
  CLIENT_BASE_URL=$site_url "$build/src/kiru-client"
  exit 0
fi

# No display: a private X server, on a display number it picks itself.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -ac 3>"$work/display" 2>"$work/xvfb.log" &
started+=("$!")
if ! wait_for grep -q . "$work/display"; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
child_env=(env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
           XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
           XDG_CACHE_HOME="$work/home/.cache" GDK_BACKEND=x11 NO_AT_BRIDGE=1)

"${child_env[@]}" openbox --sm-disable >"$work/openbox.log" 2>&1 &
started+=("$!")
wm_ready() { "${child_env[@]}" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
wait_for wm_ready ||
  echo "openbox did not start; going on without a window manager" >&2

"${child_env[@]}" CLIENT_BASE_URL="$site_url" "$build/src/kiru-client" >"$work/client.log" 2>&1 &
client_pid=$!
started+=("$client_pid")

page_requested() {
  grep -q "^site GET / 200 .*KIRUClient" "$work/site.log" && return 0
  alive "$client_pid" || return 0
  return 1
}
if ! wait_for page_requested || ! alive "$client_pid"; then
  echo "the client did not load the demo page:" >&2
  cat "$work/client.log" >&2
  exit 1
fi
# The page's request is in; give the web view a moment to lay out and paint it.
sleep 3
import -display "$display" -window root "$screenshot"
cat "$work/client.log"
echo "$screenshot"
