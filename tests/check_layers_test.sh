#!/usr/bin/env bash
# The layer check passes on the tree and fails on a planted include from a layer above.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/check-layers" "$root/src"
planted="$(mktemp -d)"
trap 'rm -rf "$planted"' EXIT
cp -r "$root/src/." "$planted/"
for case in 'engine/core/Planted.h:#include "screens/cleanup/QORCleanUpViewController.h"' \
            'kit/Planted.h:#include "report/QORReportRecords.h"' \
            'platform/Planted.h:#include "engine/core/Generation.h"' \
            'report/Planted.h:#  include "kit/QORColors.h"' \
            'screens/Planted.h:#include "app/AppDelegate.h"' \
            'engine/Planted.h:#include "Loose.h"'; do
    file="${case%%:*}"
    printf '%s\n' "${case#*:}" >"$planted/$file"
    if "$root/scripts/check-layers" "$planted" 2>/dev/null; then
        echo "the check passed with $file: ${case#*:}" >&2
        exit 1
    fi
    rm "$planted/$file"
done
"$root/scripts/check-layers" "$planted"
echo "layer check: passes on the tree, fails on every planted upward include"
