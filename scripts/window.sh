# Sourced by the scripts that drive the program on X without a window
# manager:
#   program_window PID SECONDS  prints the id of the program's window once it
#                               is shown, waiting up to SECONDS while PID runs;
#                               prints nothing if PID ends or time runs out
#                               first (a start-up failure can end the program
#                               before its window appears)
#   press_escape WINDOW         gives WINDOW the focus and presses Esc
program_window() {
  local window=""
  for _ in $(seq $(($2 * 10))); do
    # Only a shown window can take the focus: a window is made some time
    # before it is shown (Wine's markedly), and focusing it then fails
    # (BadMatch).
    window=$(xdotool search --onlyvisible --name '^Vantorel$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}
press_escape() {
  # Without a window manager nothing gives the window the focus, and keys go
  # to the focused window only.
  xdotool windowfocus --sync "$1"
  xdotool key Escape
}
