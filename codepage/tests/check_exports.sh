#!/usr/bin/env bash
# check_exports.sh LIBRARY VERSION-SCRIPT: the library defines exactly the
# functions that the version script lists, and the list holds the 21 entries.
set -euo pipefail
lib=$1
map=$2
want=$(grep -E '^\s+KX[A-Za-z0-9]+;' "$map" | tr -d ' ;' | sort)
have=$(nm -D --defined-only "$lib" | awk '$2 == "T" { print $3 }' | sed 's/@.*//' | sort)
count=$(printf '%s\n' "$want" | wc -l)
if [ "$count" -ne 21 ]; then
  echo "the version script lists $count entries, not 21"
  exit 1
fi
if [ "$want" != "$have" ]; then
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have") || true
  echo "exported functions differ from the version script"
  exit 1
fi
echo "21 entries exported"
