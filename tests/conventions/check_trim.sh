#!/bin/sh
# Fails when the system's own code trims a text with Qt's trimmed() instead of Trim, TrimLeft or TrimRight:
# Qt's drops a no-break space and keeps control characters, the system's rule is the other way round.
# A line that trims bytes (not a text) says so with "trim-ok:" and its reason, on the line or the one above.
root=${1:?usage: check_trim.sh SOURCE_DIR}
cd "$root" || exit 2
files=$(find master_form module tools platform/plugins -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ -n "$files" ] || { echo "check_trim.sh: no sources under $root" >&2; exit 2; }
# shellcheck disable=SC2086
awk '
FNR == 1 { anterior = "" }
/(^|[^A-Za-z0-9_])trimmed[ \t]*\(/ && $0 !~ /trim-ok:/ && anterior !~ /trim-ok:/ {
    print FILENAME ":" FNR ": " $0
    malos++
}
{ anterior = $0 }
END {
    if (malos) {
        print malos " trimmed() call(s) on texts: use Trim, TrimLeft or TrimRight (or mark bytes with trim-ok:)"
        exit 1
    }
}' $files
