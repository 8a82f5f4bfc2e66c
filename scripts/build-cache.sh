# Sourced by the scripts that cross-build a library from Debian's source
# package: what such a build installs is kept in the project's cache,
# ${XDG_CACHE_HOME:-$HOME/.cache}/vantorel/ (outside the clone, so another
# clone or a later CI run on this machine reuses it), under a key made of
# everything the build depends on: the source packages' versions, the
# toolchain, the compiler, the build's options.
#   cache_key NAME TEXT...    prints the entry's name: NAME and a hash of TEXT...
#   cache_restore ENTRY PREFIX  copies a kept ENTRY into PREFIX; fails when none is kept
#   cache_watch PREFIX LIST   notes in the file LIST what PREFIX holds before the build
#   cache_keep ENTRY PREFIX LIST  keeps what the build added to PREFIX since then
# An entry appears whole or not at all: it is made beside its place and
# renamed there, so builds side by side, or one stopped part-way, leave no
# half of one.
build_cache=${XDG_CACHE_HOME:-$HOME/.cache}/vantorel

cache_key() {
  local name=$1
  shift
  echo "$name-$(printf '%s\n' "$@" | sha256sum | cut -c 1-16)"
}

cache_restore() {
  [ -f "$build_cache/$1/.complete" ] || return 1
  mkdir -p "$2"
  tar -C "$build_cache/$1" --exclude ./.complete -cf - . | tar -C "$2" -xf -
}

cache_watch() {
  (cd "$1" && find . -mindepth 1 | sort) >"$2"
}

cache_keep() {
  local entry=$build_cache/$1 staging
  mkdir -p "$build_cache"
  staging=$(mktemp -d "$entry.partial-XXXXXX")
  (cd "$2" && find . -mindepth 1 | sort | comm -13 "$3" - |
    tar --no-recursion -T - -cf -) | tar -C "$staging" -xf -
  touch "$staging/.complete"
  # Another build may have kept the same entry meanwhile; either is whole.
  mv -T "$staging" "$entry" 2>/dev/null || rm -rf "$staging"
}
