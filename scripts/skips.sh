# Sourced by the scripts that run the suite: show_skips DIR lists each test
# skipped in DIR's last ctest run with its reason; ctest itself shows only
# that it skipped.
show_skips() {
  awk '/^\[ RUN      \] / { name = $4 }
       skipped { print "  skipped " name ": " $0; skipped = 0 }
       /: Skipped$/ { skipped = 1 }' "$1/Testing/Temporary/LastTest.log"
}
