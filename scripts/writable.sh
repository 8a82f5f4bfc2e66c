# Sourced by the scripts that build: require_writable DIR... stops with what to
# do when this user cannot write a build directory or anything in it (or,
# for one not made yet, the checkout): the checkout is on a read-only file
# system, or it belongs to another user (typically root, after a script was
# run with sudo).
require_writable() {
  local dir foreign
  for dir in "$@"; do
    if [ -e "$dir" ]; then
      # Not through links: the browser build links to Debian's headers, which
      # are root's, and a link itself is never written.
      foreign=$(find "$dir" ! -type l ! -writable -print -quit 2>/dev/null) || true
    elif [ ! -w "$(dirname "$dir")" ]; then
      foreign=$(dirname "$dir")
    else
      continue
    fi
    [ -n "$foreign" ] || continue
    if findmnt -n -o OPTIONS --target "$foreign" 2>/dev/null | grep -Eq '(^|,)ro(,|$)'; then
      echo "$foreign is on a read-only file system ($(findmnt -n -o TARGET --target "$foreign")," \
        "mounted read-only), so nothing can be built there. Copy the checkout to a writable" \
        "place (cp -a) or mount it read-write, then run the script there." >&2
    elif [ -e "$dir" ]; then
      echo "$foreign belongs to $(stat -c %U "$foreign"), and you ($(id -un)) cannot write it," \
        "nor can the build; a script run with sudo leaves that behind. Remove the directory" \
        "(it is rebuilt): sudo rm -rf $(printf %q "$dir")" >&2
      echo "Then run the scripts without sudo: they ask for it themselves, only to install" \
        "packages." >&2
    else
      echo "You ($(id -un)) cannot write $foreign (it belongs to $(stat -c %U "$foreign")), where" \
        "the build goes. Build in a clone of your own." >&2
    fi
    exit 1
  done
}

# require_tmpdir stops with what to do when TMPDIR names no directory this
# user can write, where every temporary file of the scripts and tests goes.
require_tmpdir() {
  [ -z "${TMPDIR:-}" ] && return 0
  [ -d "$TMPDIR" ] && [ -w "$TMPDIR" ] && return 0
  if [ -e "$TMPDIR" ]; then
    echo "TMPDIR=$TMPDIR is not a directory you ($(id -un)) can write, and the scripts and" \
      "tests make their temporary files there. Set TMPDIR to one, or unset it for /tmp." >&2
  else
    echo "TMPDIR=$TMPDIR does not exist, and the scripts and tests make their temporary" \
      "files there. Create it, set TMPDIR to an existing directory, or unset it for /tmp." >&2
  fi
  exit 1
}
