#!/usr/bin/env bash
# What every script relies on (scripts/cleanup.sh, xvfb.sh, lock.sh), run as
# the scripts run it: a script holding a private Xvfb and a build in a group
# of its own is stopped by SIGTERM, SIGHUP and Ctrl-C, also when it was
# started with SIGINT ignored, and leaves no process and no file; a second
# run on a build folder waits, says so, and goes on once the first has ended.
# Needs Xvfb; a TMPDIR of its own keeps what it checks apart.
set -euo pipefail
# The sanitizer build's preloaded library is for its own test programs.
unset LD_PRELOAD
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-scripts-test-XXXXXX")
# The case running when this test is interrupted is stopped with it.
current=""
trap '[ -z "$current" ] || stop_session "$current"; rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A script as the real ones are: its display, a build in a group of its
# own, both written down once running (Xvfb by its process: a display
# number is soon taken again by another server).
cat >"$work/script" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
source "$SCRIPTS/xvfb.sh"
start_xvfb
echo "$(pgrep -P $$ -x Xvfb) $XDG_RUNTIME_DIR" >"$STATE/display"
build() { echo $BASHPID >"$STATE/build"; exec sleep 600; }
in_group build
SCRIPT
chmod +x "$work/script"

# What a failed case left in its session: SIGTERM first, so Xvfb removes
# its socket.
stop_session() {
  pkill -TERM -s "$1" || return 0
  sleep 1
  pkill -KILL -s "$1" || true
}

# Starts the script (in a session of its own, as a terminal would) the way
# given, waits until it runs, sends the signal, and checks what is left.
run_case() {
  local name=$1 start=$2 signal=$3 tmp=$work/$1 pid xvfb runtime build
  mkdir -p "$tmp/tmp" "$tmp/state"
  # SIGINT at its default, as a terminal starts a command (a background
  # job of this script would start with it ignored).
  TMPDIR=$tmp/tmp STATE=$tmp/state SCRIPTS=$scripts env --default-signal=INT \
    setsid bash -c "$start" "$work/script" &
  pid=$!
  current=$pid
  for _ in $(seq 600); do
    [ -s "$tmp/state/build" ] && [ -s "$tmp/state/display" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$tmp/state/build" ]; then
    fail "$name: the script did not start"
    stop_session "$pid"
    return
  fi
  read -r xvfb runtime <"$tmp/state/display"
  [ -n "$runtime" ] || fail "$name: no Xvfb found among the script's children"
  build=$(cat "$tmp/state/build")
  if [ "$signal" = INT ]; then
    kill -INT -- "-$pid" # Ctrl-C: to the terminal's foreground group
  else
    kill "-$signal" "$pid"
  fi
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: the script did not end on SIG$signal"
    stop_session "$pid"
  fi
  wait "$pid" || true
  kill -0 "$build" 2>/dev/null && fail "$name: the build is still running"
  kill -0 "$xvfb" 2>/dev/null && fail "$name: Xvfb is still running"
  [ -e "$runtime" ] && fail "$name: $runtime is still there"
  [ -z "$(ls -A "$tmp/tmp")" ] || fail "$name: left in TMPDIR: $(ls -A "$tmp/tmp")"
  pgrep -s "$pid" >/dev/null && fail "$name: processes left: $(pgrep -a -s "$pid")"
  kill -KILL "$build" 2>/dev/null || true
  current=""
}

run_case sigterm 'exec "$0"' TERM
run_case sighup 'exec "$0"' HUP
run_case ctrl-c 'exec "$0"' INT
# As "scripts/test &" from a script starts it.
run_case ctrl-c-started-with-sigint-ignored 'trap "" INT; "$0" & wait' INT

# Two runs on one build folder: the second waits for the first, saying so.
lock_case() {
  local dir=$work/build events=$work/events first second third
  mkfifo "$work/release"
  take() { source "$scripts/lock.sh"; lock_build "$dir"; echo "$1" >>"$events"; }
  (take first; read -r _ <"$work/release") &
  first=$!
  for _ in $(seq 600); do [ -s "$events" ] && break; sleep 0.05; done
  (take second) 2>"$work/second.err" &
  second=$!
  for _ in $(seq 600); do [ -s "$work/second.err" ] && break; sleep 0.05; done
  grep -q "^Waiting for another run using $dir" "$work/second.err" ||
    fail "lock: the second run did not say it waits: $(cat "$work/second.err")"
  [ "$(cat "$events")" = first ] || fail "lock: the second run did not wait: $(cat "$events")"
  # A waiting run still stops on SIGTERM.
  (take third) 2>"$work/third.err" &
  third=$!
  for _ in $(seq 600); do [ -s "$work/third.err" ] && break; sleep 0.05; done
  kill -TERM "$third"
  for _ in $(seq 600); do kill -0 "$third" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$third" 2>/dev/null; then
    fail "lock: a waiting run did not end on SIGTERM"
    pkill -TERM -P "$third" || true
  fi
  echo >"$work/release"
  wait "$first" "$second" "$third" || true
  [ "$(cat "$events")" = "$(printf 'first\nsecond')" ] ||
    fail "lock: the second run did not go on after the first: $(cat "$events")"
}
lock_case

[ "$failures" = 0 ] && echo "All cases passed."
exit "$((failures > 0))"
