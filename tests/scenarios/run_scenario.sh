#!/usr/bin/env bash
# Runs one golden scenario of the module and compares its output.
#
# A scenario is a pair in this directory: NAME.scn, the input of
# `screendeck-host script`, and NAME.out, the exact output it must print.
# Every NAME.scn becomes the CTest test "scenario.NAME".
#
# NAME.scn holds one directive a line (blank lines and lines starting with
# '#' are skipped):
#   <endpoint> <command line>   the command arrives at that endpoint
#   @connect <endpoint>         a connected event (kind 1) reaches it
#   @disconnect <endpoint>      a disconnected event (kind 2)
#   @event <endpoint> <kind>    an event of any kind
#   @endpoint <endpoint>        the shell asks for the endpoint and connects it
#   @destroy                    the endpoints are disconnected, the service destroyed
#   @service <class name>       a new service of that class ("" quotes a name)
#   @quiet window-build         from here on, the window build of each
#                               sd:AddScreenDeckWindow (what the module sends
#                               and logs below WARN on it) is not printed
# The harness starts with a "ScreenDeck" service and its Ctrl, HelperCtrl,
# PkCtrl and AsCtrl endpoints connected. NAME.out holds, in order, the lines
# `<endpoint> <command line>` the module sent, `<LEVEL> <message>` of its
# logger, `EXCEPTION <assertion text>` and `ERROR <why>` of the harness.
#
# Environment: the harness runs with TZ=UTC, unless a comment among the
# first lines of NAME.scn (the leading comment block) reads
#   # env: TZ=<zone>
#
# Usage:
#   run_scenario.sh HOST NAME.scn           compare; on a mismatch show
#                                           `diff -u` and exit 1
#   run_scenario.sh --print HOST NAME.scn   print the actual output, for
#                                           review only: check each line
#                                           against what the module must do
#                                           before saving it as NAME.out
set -euo pipefail

print_only=0
if [[ ${1:-} == --print ]]; then
    print_only=1
    shift
fi
if [[ $# -ne 2 ]]; then
    echo "usage: $0 [--print] HOST NAME.scn" >&2
    exit 2
fi
host=$1
scenario=$2
expected=${scenario%.scn}.out

zone=UTC
while IFS= read -r line; do
    [[ $line == \#* ]] || break
    if [[ $line =~ ^#[[:space:]]*env:[[:space:]]*TZ=([^[:space:]]+) ]]; then
        zone=${BASH_REMATCH[1]}
    fi
done <"$scenario"

if ((print_only)); then
    exec env TZ="$zone" "$host" script "$scenario"
fi

actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
status=0
env TZ="$zone" "$host" script "$scenario" >"$actual" || status=$?
if ((status != 0)); then
    echo "screendeck-host exited with $status" >&2
    exit 1
fi
if [[ ! -f $expected ]]; then
    echo "missing expected output $expected; actual output:" >&2
    cat "$actual" >&2
    exit 1
fi
if ! diff -u --label "$expected" --label actual "$expected" "$actual"; then
    exit 1
fi
