# Sourced by the scripts that build: lock_build DIR... holds a lock in each
# build directory (a file flock holds there) until the script ends, so a
# second run in the same checkout waits for the first instead of
# rebuilding under it. Always taken in the order given: callers give the
# directories in one fixed order.
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
lock_build() {
  local dir fd
  for dir in "$@"; do
    mkdir -p "$dir"
    exec {fd}>>"$dir/.vantorel-run.lock"
    if ! flock -n "$fd"; then
      echo "Waiting for another run using $dir (a build or a test run there) to end..." >&2
      # Waited for in the background, where a signal to the script ends
      # the wait; the lock is the descriptor's, held on by the script.
      in_group flock "$fd"
    fi
  done
}
