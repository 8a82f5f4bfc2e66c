# Sourced by the scripts: start_xvfb starts a private virtual display for the
# rest of the calling script (scripts/private-xvfb: a free display number;
# stopped on exit, however the script ends) and exports DISPLAY. The
# programs run there get an empty runtime directory of their own: GLFW 3.4
# looks for a Wayland compositor first, finds none there, and libwayland
# has no missing directory to complain about on standard error. Its cookie
# is there too (XAUTHORITY), for the programs of the script alone.
# Arguments are passed on to Xvfb.
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
source "$(dirname "${BASH_SOURCE[0]}")/writable.sh"
start_xvfb() {
  local fifo pid number runtime
  require_tmpdir
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/vantorel-runtime-XXXXXX")
  on_exit "rm -rf $(printf %q "$runtime")"
  fifo=$runtime/displayfd
  mkfifo "$fifo"
  # A process group of its own: Ctrl-C would end Xvfb at once, under the
  # programs still drawing there ("XIO: fatal IO error"); the clean-up
  # stops them first, then it.
  set -m
  "$(dirname "${BASH_SOURCE[0]}")/private-xvfb" 3 "$runtime/Xauthority" "$@" 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  set +m
  # SIGTERM: Xvfb then removes its socket and lock file.
  on_exit "kill $pid 2>/dev/null && wait $pid 2>/dev/null"
  read -r number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$number" XDG_RUNTIME_DIR="$runtime" XAUTHORITY="$runtime/Xauthority"
  unset WAYLAND_DISPLAY
}
