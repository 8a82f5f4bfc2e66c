# Sourced by scripts/test --wayland: start_sway starts a private headless
# sway for the rest of the calling script (drawn on the CPU, no input
# devices, its own runtime directory; stopped on exit) and exports what a
# Wayland client needs to find it and nothing of an X display, so GLFW 3.4
# takes Wayland.
start_sway() {
  local runtime pid socket=""
  runtime=$(mktemp -d /tmp/vantorel-sway-XXXXXX)
  printf '%s\n' 'output HEADLESS-1 resolution 1024x768' 'xwayland disable' >"$runtime/sway.conf"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" SWAYSOCK="$runtime/ipc.sock" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$runtime/sway.conf" >"$runtime/sway.log" 2>&1 &
  pid=$!
  trap "kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf '$runtime'" EXIT
  for _ in $(seq 200); do
    socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n 1) || true
    [ -n "$socket" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "sway did not start:" >&2; cat "$runtime/sway.log" >&2; exit 1; }
  # Its clients render in software: with no GPU behind the compositor,
  # Mesa's EGL would try one and zink first, and say so on standard error.
  export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland \
    LIBGL_ALWAYS_SOFTWARE=1
  unset DISPLAY
}
