# Sourced by scripts/test --wayland: start_sway starts a private headless
# sway for the rest of the calling script (scripts/private-sway, with its
# own runtime directory; stopped on exit, however the script ends) and
# exports what a Wayland client needs to find it and nothing of an X
# display, so GLFW 3.4 takes Wayland.
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
start_sway() {
  local runtime pid socket=""
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-sway-XXXXXX")
  on_exit "rm -rf $(printf %q "$runtime")"
  XDG_RUNTIME_DIR=$runtime "$(dirname "${BASH_SOURCE[0]}")/private-sway" >"$runtime/sway.log" 2>&1 &
  pid=$!
  on_exit "kill $pid 2>/dev/null && wait $pid 2>/dev/null"
  for _ in $(seq 200); do
    socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n 1) || true
    [ -n "$socket" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "sway did not start:" >&2; cat "$runtime/sway.log" >&2; exit 1; }
  # Its clients render in software: with no GPU behind the compositor,
  # Mesa's EGL would try one and zink first, and say so on standard error.
  export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" SWAYSOCK="$runtime/ipc.sock" \
    XDG_SESSION_TYPE=wayland LIBGL_ALWAYS_SOFTWARE=1
  unset DISPLAY
}
