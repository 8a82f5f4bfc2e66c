# Sourced by the scripts: whatever a script starts is stopped and whatever
# it makes is removed, however it ends (done, failed part-way, Ctrl-C,
# SIGTERM, a closed terminal).
#   on_exit COMMAND   queues COMMAND (a string for eval); they run last first
#   in_group CMD...   runs CMD as a process group of its own and waits for it;
#                     a signal to the script stops the whole group. A shell
#                     runs its traps only once a command in the foreground
#                     has ended, and a script killed meanwhile would leave
#                     that command running.
# Source it before the script changes directory or does any work: a script
# started with SIGINT ignored starts again from the top.
[ -n "${cleanup_sourced:-}" ] && return 0
# A shell started with SIGINT ignored (as "scripts/test &" from a script
# starts it) can never trap it, and Ctrl-C would stop only what resets it
# (Xvfb): such a script starts again with SIGINT at its default (a "bash -c"
# has no file to start again).
cleanup_ignored=$(sed -n 's/^SigIgn:\t//p' /proc/$$/status 2>/dev/null) || true
if ((16#${cleanup_ignored:-0} & 2)) && [ -f "$0" ]; then
  exec env --default-signal=INT "$BASH" "$0" "$@"
fi
cleanup_sourced=1
cleanup_commands=()
cleanup_group=""

on_exit() { cleanup_commands=("$1" "${cleanup_commands[@]}"); }

# SIGTERM to the running group's leader, which may close what it started
# in its order (Python its browser, which would leave its files if stopped
# by the same signal), then to all of the group; up to ten seconds each for
# it to end (the tests stop what they started), then SIGKILL.
stop_group() {
  [ -n "$cleanup_group" ] || return 0
  kill -TERM "$cleanup_group" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$cleanup_group" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM -- "-$cleanup_group" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 -- "-$cleanup_group" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$cleanup_group" 2>/dev/null || true
}

run_cleanup() {
  local status=$? command
  trap - EXIT INT TERM HUP
  stop_group
  for command in "${cleanup_commands[@]}"; do
    eval "$command" || true
  done
  exit "$status"
}
trap run_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

in_group() {
  local status=0
  set -m
  "$@" &
  cleanup_group=$!
  set +m
  wait "$cleanup_group" || status=$?
  cleanup_group=""
  return "$status"
}
