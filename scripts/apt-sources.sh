# Sourced by the scripts that read this machine's apt sources:
#   apt_package_sources  prints each enabled source of binary packages in
#                        /etc/apt/sources.list and sources.list.d, whether
#                        written as one-line .list entries or as deb822
#                        .sources paragraphs, as one deb822 paragraph that
#                        starts with "Types: deb", so a caller reads one
#                        format.
apt_package_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [key=value ...] URI SUITE COMPONENT...; a list of values is
    # comma-separated there and space-separated in deb822, whose names for
    # arch, lang and target differ.
    awk 'BEGIN { name["arch"] = "Architectures"; name["lang"] = "Languages"; name["target"] = "Targets" }
         { sub(/#.*/, "") }
         $1 != "deb" { next }
         { options = "" }
         match($0, /\[[^]]*\]/) {
           options = substr($0, RSTART + 1, RLENGTH - 2)
           $0 = substr($0, 1, RSTART - 1) substr($0, RSTART + RLENGTH)
         }
         NF >= 3 {
           printf "Types: deb\nURIs: %s\nSuites: %s\nComponents:", $2, $3
           for (i = 4; i <= NF; i++) printf " %s", $i
           printf "\n"
           n = split(options, option, /[ \t]+/)
           for (i = 1; i <= n; i++) {
             if (split(option[i], kv, "=") != 2) continue
             gsub(",", " ", kv[2])
             printf "%s: %s\n", (kv[1] in name ? name[kv[1]] : kv[1]), kv[2]
           }
           printf "\n"
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         {
           types = ""; enabled = 1; body = ""
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^#/) continue
             if (tolower($i) ~ /^types:/) { types = " " substr($i, 7) " "; continue }
             if (tolower($i) ~ /^enabled:[ \t]*no/) enabled = 0
             body = body $i "\n"
           }
           if (enabled && types ~ /[ \t]deb[ \t]/) printf "Types: deb\n%s\n", body
         }' "$f"
  done
}
