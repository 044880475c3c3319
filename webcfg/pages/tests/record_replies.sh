#!/usr/bin/env bash
# Records storbase's replies afresh into webcfg/pages/tests/replies/, which
# the page tests answer with and the contract tests compare with storbase's
# replies: run it after a change of a reply's form or of a system the replies
# are recorded on, and look at what changed. The recording run itself fails
# (a test run never takes new replies); the run after it checks them.
#   webcfg/pages/tests/record_replies.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
cmake --build "$build" --target webcfg_contract_tests
tests="$build/webcfg/pages/webcfg_contract_tests"
if SSA_RECORD_REPLIES=1 SSA_ACP=1252 "$tests" --gtest_filter='*RecordedRepliesTest.*' >"$build/record_replies.log" 2>&1; then
  echo "the recording run passed: it should have failed (see $build/record_replies.log)" >&2
  exit 1
fi
grep -q 'replies of the system .* afresh' "$build/record_replies.log" || {
  cat "$build/record_replies.log" >&2
  exit 1
}
SSA_ACP=1252 "$tests" --gtest_filter='*RecordedRepliesTest.*:RecordedReplyFiles.*' --gtest_brief=1
git status --short webcfg/pages/tests/replies
