#!/usr/bin/env bash
# Regenerates Common/UnicodeTablesData.cpp from the ICU character data on
# this machine (libicu-dev). The library itself does not link ICU.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -o "$tmp/gen" scripts/gen-unicode-tables.cpp $(pkg-config --cflags --libs icu-uc)
"$tmp/gen" Common/UnicodeTablesData.cpp
