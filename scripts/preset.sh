# Sourced by the scripts that build: build_preset PRESET [ARG...] configures
# and builds PRESET in the checkout as a developer would type it (cmake
# --preset, then cmake --build --preset with a job per core and the ARGs,
# such as --target NAME), as one process group of its own, stopped whole
# if the script is. The configure's report is left out; its errors go to
# standard error.
source "$(dirname "${BASH_SOURCE[0]}")/cleanup.sh"
preset_checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_preset() { in_group configure_and_build "$@"; }
configure_and_build() {
  cd "$preset_checkout" &&
    cmake --preset "$1" >/dev/null &&
    cmake --build --preset "$1" -j "$(nproc)" "${@:2}"
}
