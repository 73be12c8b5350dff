#!/usr/bin/env bash
# The layer check passes on the tree, fails on a planted include from a layer above in every
# spelling the preprocessor reads and on a folder with no row, and lets system headers pass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/check-layers" "$root/src"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
planted="$work/src"
cp -r "$root/src/." "$planted/"

# Each case is "file:text"; the text is written with printf %b (\n, \t and \\ are read).
refused=(
    # The plain spelling.
    'engine/core/Planted.h:#include "screens/cleanup/QORCleanUpViewController.h"'
    'kit/Planted.h:#include "report/QORReportRecords.h"'
    'platform/Planted.h:#include "engine/core/Generation.h"'
    'report/Planted.h:#  include "kit/QORColors.h"'
    'screens/Planted.h:#include "app/AppDelegate.h"'
    'engine/Planted.h:#include "Loose.h"'
    # Angle brackets naming a layer.
    'kit/Planted.h:#include <engine/core/Generation.h>'
    'kit/Planted.h:\t#\tinclude\t<report/QORReportRecords.h>'
    'kit/Planted.h:#include_next <engine/core/Generation.h>'
    # The path as it reads once "./", "//" and "a/../" are taken out.
    'platform/Planted.h:#include "platform/../engine/core/Generation.h"'
    'kit/Planted.h:#include "kit/./../engine/core/Generation.h"'
    'kit/Planted.h:#include "kit//../engine/core/Generation.h"'
    'kit/Planted.h:#include <./engine/core/Generation.h>'
    'kit/Planted.h:#include <QtCore/../engine/core/Generation.h>'
    # A path leaving the source root.
    'kit/Planted.h:#include "kit/../../src/engine/core/Generation.h"'
    'kit/Planted.h:#include <../src/engine/core/Generation.h>'
    "kit/Planted.h:#include <$planted/engine/core/Generation.h>"
    # Every C++ file, whatever its extension.
    'kit/Planted.hpp:#include "engine/core/Generation.h"'
    'kit/Planted.inc:#include "engine/core/Generation.h"'
    'kit/Planted.cc:#include "engine/core/Generation.h"'
    'kit/Planted.cxx:#include "engine/core/Generation.h"'
    'kit/Planted.hh:#include "engine/core/Generation.h"'
    'kit/Planted.hxx:#include "engine/core/Generation.h"'
    'kit/Planted.ipp:#include "engine/core/Generation.h"'
    'kit/Planted.tpp:#include "engine/core/Generation.h"'
    'kit/Planted.h.in:#include "engine/core/Generation.h"'
    # The directive as the preprocessor joins its lines and takes its comments out.
    'kit/Planted.h:#include \\\n"engine/core/Generation.h"'
    'kit/Planted.h:#\\\ninclude "engine/core/Generation.h"'
    'kit/Planted.h:#include /* reason */ "engine/core/Generation.h"'
    'kit/Planted.h:/* reason */ #include "engine/core/Generation.h"'
    'kit/Planted.h:/* a comment\nclosing here */ #include "engine/core/Generation.h"'
    'kit/Planted.h:#/**/include "engine/core/Generation.h"'
    'kit/Planted.h:%:include "engine/core/Generation.h"'
    'kit/Planted.h:#import "engine/core/Generation.h"'
    # A path the check cannot read.
    'kit/Planted.h:#define PLANTED "engine/core/Generation.h"\n#include PLANTED'
    # A folder, or a C++ file, in no row.
    'tools/Planted.h:#include <QString>'
    'tools/notes.txt:'
    'Planted.cpp:#include <QString>'
    # A literal holding "/*" starts no comment that would hide the next line.
    'kit/Planted.h:const char* opener = "/*";\n#include "engine/core/Generation.h"'
    'kit/Planted.h:const char* opener = R"x(/*)x";\n#include "engine/core/Generation.h"'
    "kit/Planted.h:char quote = '\"'; const char* opener = \"/*\";\\n#include \"engine/core/Generation.h\""
)
passing=(
    'kit/Planted.h:#include <QString>'
    'kit/Planted.h:#include <openssl/evp.h>'
    'kit/Planted.h:#include <zip.h>'
    'kit/Planted.h:#include <sys/stat.h>'
    'kit/Planted.h:#include <plist/plist.h>'
    'kit/Planted.h:#  include\t<QtCore/../QtCore/QString> // <engine/core/Generation.h>'
    'kit/Planted.h:#include <kit/QORColors.h>'
    'kit/Planted.h:#include "platform//dispatch/./DispatchQueue.h" /* "engine/core/Generation.h" */'
    'kit/Planted.h:// #include "engine/core/Generation.h"'
    'kit/Planted.h:/*\n#include "engine/core/Generation.h"\n*/'
    'kit/Planted.h:const char* text = R"(\n#include "engine/core/Generation.h"\n)";'
)

plant() {
    mkdir -p "$(dirname "$planted/$1")"
    printf '%b\n' "$2" >"$planted/$1"
}

# Takes the file out again, with a folder the tree does not have.
unplant() {
    rm -f "$planted/$1"
    [ -e "$root/src/${1%%/*}" ] || rm -rf "${planted:?}/${1%%/*}"
}

for case in "${refused[@]}"; do
    file="${case%%:*}"
    plant "$file" "${case#*:}"
    if "$root/scripts/check-layers" "$planted" 2>/dev/null; then
        echo "the check passed with $file: ${case#*:}" >&2
        exit 1
    fi
    unplant "$file"
done
for case in "${passing[@]}"; do
    file="${case%%:*}"
    plant "$file" "${case#*:}"
    if ! "$root/scripts/check-layers" "$planted"; then
        echo "the check refused $file: ${case#*:}" >&2
        exit 1
    fi
    unplant "$file"
done
"$root/scripts/check-layers" "$planted"
echo "layer check: passes on the tree and on system headers, fails on every planted spelling"
