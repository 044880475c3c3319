#!/usr/bin/env bash
# Records storbase's replies on the simulator's default system afresh into
# webcfg/pages/tests/replies/, which the page tests answer with and the
# contract tests compare with storbase's replies: run it after a change of a
# reply's form or of the default system, and look at what changed.
#   webcfg/pages/tests/record_replies.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target webcfg_contract_tests
SSA_RECORD_REPLIES=1 SSA_ACP=1252 "$build/webcfg/pages/webcfg_contract_tests" \
  --gtest_filter='RecordedRepliesTest.*'
git status --short webcfg/pages/tests/replies
