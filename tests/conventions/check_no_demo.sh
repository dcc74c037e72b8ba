#!/bin/sh
# The production libraries carry no demo data: neither the demo users' passwords nor the demo's fill routines,
# which live in the demo library only.
[ $# -gt 0 ] || { echo "usage: check_no_demo.sh LIBRARY..." >&2; exit 2; }
malos=0
for lib in "$@"; do
    [ -f "$lib" ] || { echo "check_no_demo.sh: $lib is missing" >&2; exit 2; }
    for marca in Admin.2025 Consulta.2025 FillDemo MireloPrepararDemo; do
        if grep -qaF "$marca" "$lib"; then
            echo "$lib: holds \"$marca\" (demo data belong in mirelo_appserver_demo)"
            malos=$((malos + 1))
        fi
    done
done
[ $malos -eq 0 ] || exit 1
echo "check_no_demo.sh: no demo data in $#" "production libraries"
