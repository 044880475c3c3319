#!/usr/bin/env bash
# Runs a fuzzing harness once over every input of the given directories (a
# directory that does not exist holds none): replay.sh <harness> <dir...>
# Fails when an input fails, or when there is no input at all.
set -euo pipefail
harness=$1
shift
inputs=()
for dir in "$@"; do
  [ -d "$dir" ] || continue
  while IFS= read -r -d '' f; do inputs+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
done
if [ ${#inputs[@]} -eq 0 ]; then
  echo "no inputs in: $*" >&2
  exit 1
fi
# A hang is a failure too: the harnesses answer within a second.
exec "$harness" -timeout=30 "${inputs[@]}"
