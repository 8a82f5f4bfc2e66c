# Sourced by the scripts that build: require_owned DIR... stops with what to
# do when a build directory, or anything in it, belongs to another user
# (typically root, after a script was run with sudo), which the build could
# not write.
require_owned() {
  local dir foreign
  for dir in "$@"; do
    [ -e "$dir" ] || continue
    foreign=$(find "$dir" ! -user "$(id -u)" -print -quit 2>/dev/null) || true
    [ -n "$foreign" ] || continue
    echo "$foreign belongs to $(stat -c %U "$foreign"), not to you ($(id -un)), so the build" \
      "cannot write there; a script run with sudo leaves that behind. Remove the directory" \
      "(it is rebuilt): sudo rm -rf $(printf %q "$dir")" >&2
    echo "Then run the scripts without sudo: they ask for it themselves, only to install" \
      "packages." >&2
    exit 1
  done
}
