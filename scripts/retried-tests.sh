#!/usr/bin/env bash
# Names the tests that passed only on their retry (ctest --repeat until-pass), each with
# the output of its first failure, from the logs of the ctest runs: such a pass counts,
# and would otherwise hide a fault that comes now and then.
# Usage: retried-tests.sh LABEL LOG...  (LABEL names the configuration in the lines)
set -uo pipefail
label=$1
shift
logs=()
for log in "$@"; do
  if [ -f "$log" ]; then logs+=("$log"); fi
done
awk -v label="$label" '
  # A result line: "[n/m ]Test #k: NAME ....   Passed" or "....***Failed" and the like.
  function result_name(line) {
    sub(/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: /, "", line)
    sub(/ \.+.*$/, "", line)
    sub(/ +$/, "", line)
    return line
  }
  function close_output() { capturing = "" }
  /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / {
    close_output()
    name = result_name($0)
    if ($0 ~ /\*\*\*|Subprocess aborted|Not Run/) {
      if (!(name in failures)) { order[++count] = name; failures[name] = $0 "\n"; capturing = name }
      failed_once[name] = 1
    } else if ($0 ~ / Passed +[0-9.]+ sec/ && (name in failed_once)) {
      passed[name] = 1
    }
    next
  }
  /^ *Start +[0-9]+: / { close_output(); next }
  /^[0-9]+% tests passed/ || /^Total Test time/ || /^The following tests FAILED/ { close_output(); next }
  capturing != "" { failures[capturing] = failures[capturing] $0 "\n" }
  END {
    n = 0
    for (i = 1; i <= count; ++i) if (order[i] in passed) ++n
    if (n == 0) { print "test: " label ": no test passed only on its retry"; exit }
    print "test: " label ": " n " test(s) passed only on their retry; each first failure follows"
    for (i = 1; i <= count; ++i) {
      name = order[i]
      if (!(name in passed)) continue
      print "test: " label ": passed on retry: " name
      printf "%s", failures[name]
    }
  }
' "${logs[@]}" /dev/null
