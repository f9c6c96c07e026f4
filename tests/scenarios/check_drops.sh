#!/usr/bin/env bash
# Checks that every drop payload of a scenario is what the comment above it
# says: each comment line "# screendeck-host drop ARGS" is run with the host
# given and must print the command of the scenario line that follows it.
#
# Usage: check_drops.sh HOST NAME.scn...
set -euo pipefail
host=$1
shift
status=0
args=()
for scenario in "$@"; do
    previous=""
    lineno=0
    while IFS= read -r line; do
        lineno=$((lineno + 1))
        if [[ $previous == "# screendeck-host drop "* ]]; then
            # The arguments are shell words (quoted where they hold blanks).
            eval "args=(${previous#"# screendeck-host drop "})"
            expected="PkCtrl $("$host" drop "${args[@]}")"
            if [[ $line != "$expected" ]]; then
                echo "$scenario:$lineno: not what the comment above it prints:" >&2
                echo "$expected" >&2
                status=1
            fi
        fi
        previous=$line
    done <"$scenario"
done
exit $status
