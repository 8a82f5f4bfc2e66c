# Sourced by the scripts that build: require_writable DIR... stops with what to
# do when this user cannot write a build directory or anything in it: it
# belongs to another user (typically root, after a script was run with
# sudo).
require_writable() {
  local dir foreign
  for dir in "$@"; do
    [ -e "$dir" ] || continue
    foreign=$(find "$dir" ! -writable -print -quit 2>/dev/null) || true
    [ -n "$foreign" ] || continue
    echo "$foreign belongs to $(stat -c %U "$foreign"), and you ($(id -un)) cannot write it," \
      "nor can the build; a script run with sudo leaves that behind. Remove the directory" \
      "(it is rebuilt): sudo rm -rf $(printf %q "$dir")" >&2
    echo "Then run the scripts without sudo: they ask for it themselves, only to install" \
      "packages." >&2
    exit 1
  done
}
