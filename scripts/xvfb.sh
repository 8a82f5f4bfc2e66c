# Sourced by the scripts: start_xvfb starts a private virtual display for the
# rest of the calling script (a free display number, stopped on exit) and
# exports DISPLAY. -noreset: a server that resets whenever its last client
# leaves drops connections made meanwhile, and every test connects afresh.
# The programs run there get an empty runtime directory of their own:
# GLFW 3.4 looks for a Wayland compositor first, finds none there, and
# libwayland has no missing directory to complain about on standard error.
start_xvfb() {
  local fifo pid number runtime
  fifo=$(mktemp -u /tmp/vantorel-xvfb-XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  read -r number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  runtime=$(mktemp -d /tmp/vantorel-runtime-XXXXXX)
  trap "kill $pid 2>/dev/null; rm -rf '$runtime'" EXIT
  export DISPLAY=":$number" XDG_RUNTIME_DIR="$runtime"
  unset WAYLAND_DISPLAY
}
