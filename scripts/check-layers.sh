#!/usr/bin/env bash
# Fails, listing the lines, when a product source includes a header of a
# layer that its own layer does not depend on. The arrows below are those of
# the CMake targets (README, "Architecture"): each layer may include its own
# headers and those of every layer it reaches along the arrows, nothing else.
# A layer is a folder; a program's main.cpp is a layer of its own, above its
# folder. tests/, bench/ and fuzz/ may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# layer: the layers it depends on directly
arrows=$(
    cat <<'TABLE'
platform/Basekit:
platform/Switchyard: platform/Basekit
platform/Sourcebank: platform/Switchyard
platform/Panelkit: platform/Switchyard
platform/Vidframe: platform/Sourcebank
ScreenDeck: platform/Panelkit platform/Vidframe
cli:
accounts:
tls: platform/Basekit
audit:
net: platform/Switchyard tls
webserver: net tls accounts audit
metrics: webserver
station/video: metrics platform/Vidframe
station: station/video
station/web: station webserver
station/main.cpp: station/StationCommandLine.h
station/StationCommandLine.cpp: station/StationCommandLine.h
station/StationCommandLine.h: station/web cli
cameras: net
cameras/main.cpp: cameras cli
host/telemetry: metrics
host/shell: host/telemetry platform/Panelkit platform/Vidframe
host/widgets: host/shell
host/web: host/widgets webserver audit
host/services: host/web ScreenDeck
host/control: host/shell
host/runtime: host/services host/control host/web
host/demo: host/runtime station/web cameras
host/harness: ScreenDeck
host/commands: host/demo host/harness cli accounts tls audit
TABLE
)

# Includes that run against an arrow today, as FILE:INCLUDE (none).
allowed_exceptions=""

declare -A direct reach
while IFS=: read -r layer deps; do
    direct[$layer]=$deps
done <<<"$arrows"

# Every layer reachable from $1, itself included.
reach_of() {
    local todo=("$1") seen=" " layer dep
    while [ ${#todo[@]} -gt 0 ]; do
        layer=${todo[0]}
        todo=("${todo[@]:1}")
        [[ $seen == *" $layer "* ]] && continue
        seen+="$layer "
        for dep in ${direct[$layer]}; do
            todo+=("$dep")
        done
    done
    echo "$seen"
}
for layer in "${!direct[@]}"; do
    reach[$layer]=$(reach_of "$layer")
done

# The layer a tracked file belongs to: its own name when the table lists it,
# else the longest folder of it that the table lists.
layer_of() {
    local path=$1
    while [ -z "${direct[$path]+set}" ]; do
        [[ $path == */* ]] || return 1
        path=${path%/*}
    done
    echo "$path"
}

# Where an include names a file: beside the includer, then in a host part
# (host/ is on the host's include path), then from the root or platform/.
resolve() { # includer include
    local dir=${1%/*} candidate
    for candidate in "$dir/$2" "host/$2" "$2" "platform/$2"; do
        if [ -f "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
}

status=0
checked=0
while IFS= read -r file; do
    from=$(layer_of "$file") || continue
    checked=$((checked + 1))
    while IFS= read -r include; do
        target=$(resolve "$file" "$include")
        [ -n "$target" ] || continue
        to=$(layer_of "$target") || continue
        [[ ${reach[$from]} == *" $to "* ]] && continue
        [[ $allowed_exceptions == *$'\n'"$file:$include"$'\n'* ]] && continue
        echo "$file: includes \"$include\" ($to), which $from does not depend on"
        status=1
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.h' '*.inc' '*.h.in' | grep -v '^\(tests\|bench\|fuzz\)/')
if [ "$status" = 0 ]; then
    echo "check-layers.sh: every include of $checked files follows the arrows"
fi
exit "$status"
