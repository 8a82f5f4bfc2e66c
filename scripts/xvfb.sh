# Sourced by the scripts: start_xvfb starts a private virtual display for the
# rest of the calling script (a free display number, stopped on exit) and
# exports DISPLAY. -noreset: a server that resets whenever its last client
# leaves drops connections made meanwhile, and every test connects afresh.
start_xvfb() {
  local fifo pid number
  fifo=$(mktemp -u /tmp/vantorel-xvfb-XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  read -r number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  trap "kill $pid 2>/dev/null" EXIT
  export DISPLAY=":$number"
  unset WAYLAND_DISPLAY
}
