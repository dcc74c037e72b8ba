#!/bin/sh
# scripts/check-layers must fail on an include the build would let through. Each case plants one fault in a
# copy of the tree (sources only) and expects the check to exit 1 with the line that names it.
root=${1:?usage: check_layers_planted.sh SOURCE_DIR}
[ -f "$root/scripts/check-layers" ] || { echo "check_layers_planted.sh: no scripts/check-layers under $root" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-planted.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
fallos=0

# copy: a fresh copy of the tree's sources in $work/tree
copy() {
    rm -rf "$work/tree" && mkdir "$work/tree" &&
        (cd "$root" && tar -cf - --exclude='./build*' --exclude=./.git .) | (cd "$work/tree" && tar -xf -)
}

# expect NAME LINE: the check on the planted copy fails and prints LINE
expect() {
    salida=$(python3 "$work/tree/scripts/check-layers" 2>&1)
    rc=$?
    if [ $rc -ne 1 ] || ! printf '%s\n' "$salida" | grep -qxF "check-layers: $2"; then
        echo "$1: expected exit 1 and \"check-layers: $2\", got exit $rc:"
        printf '%s\n' "$salida"
        fallos=$((fallos + 1))
    fi
}

# A plug-in's private header read through an include folder the form was given without linking the plug-in.
copy || exit 2
printf '%s\n' 'target_include_directories(mirelo_master_form PRIVATE $<TARGET_PROPERTY:MOpError,INCLUDE_DIRECTORIES>)' \
    >>"$work/tree/master_form/CMakeLists.txt"
sed -i '1i #include "MOpError.h"' "$work/tree/master_form/Ugnnorma_librerias.cpp"
expect borrowed-folder \
    'mirelo_master_form: master_form/Ugnnorma_librerias.cpp includes "MOpError.h", a header of MOpError, which mirelo_master_form does not link'

# The server core reached from the suite by a relative path.
copy || exit 2
sed -i '1i #include "../appserver/core/ServerCore.h"' "$work/tree/platform/suite/MNotas.cpp"
expect relative-path \
    'mirelo_suite: platform/suite/MNotas.cpp includes "../appserver/core/ServerCore.h", a header of mirelo_appserver_core, which mirelo_suite does not link'

# A header in a folder of no target, reached by a relative path.
copy || exit 2
printf '%s\n' '#pragma once' >"$work/tree/platform/Suelto.h"
sed -i '1i #include "../Suelto.h"' "$work/tree/platform/runtime/Classes.cpp"
expect header-of-no-target \
    'mirelo_runtime: platform/runtime/Classes.cpp includes "../Suelto.h", which belongs to no target'

# The demo data from the local server object, through an include folder of the demo library.
copy || exit 2
printf '%s\n' 'target_include_directories(mirelo_appserver_local PRIVATE ${CMAKE_SOURCE_DIR}/platform/appserver/demo)' \
    >>"$work/tree/platform/appserver/net/CMakeLists.txt"
sed -i '1i #include "DemoData.h"' "$work/tree/platform/appserver/net/local/LocalAppServer.cpp"
expect demo-in-production \
    'mirelo_appserver_local: platform/appserver/net/local/LocalAppServer.cpp includes "DemoData.h", a header of mirelo_appserver_demo, which mirelo_appserver_local does not link'

[ $fallos -eq 0 ] || { echo "$fallos planted include fault(s) not reported by scripts/check-layers"; exit 1; }
echo "check_layers_planted.sh: every planted include fault was reported"
