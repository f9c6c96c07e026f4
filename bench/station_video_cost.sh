#!/usr/bin/env bash
# The CPU a monitor station spends per stream: 16 positions (layout 4x4) play
# simulated cameras, and the station's own CPU time is read from /proc over a
# measuring window after a warm-up. Prints
#   station cpu per stream %: X.XX
# (percent of one core per stream). Budget: 16 streams within one core, that
# is at most 6.25 per stream.
#   bench/station_video_cost.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
bin=$build/bin
for program in screendeck-cameras vidframe-station; do
    [ -x "$bin/$program" ] || { echo "no $bin/$program: build first (scripts/build.sh $build)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Four cameras on their own loopback addresses, each shown at four positions:
# the station opens sixteen streams of its own.
for n in 1 2 3 4; do
    cat >>"$work/cameras.toml" <<CAM
[[camera]]
label = "Bench $n"
address = "127.0.0.$((40 + n))"
live_port = 0
playback_port = 0
source = $n
CAM
done
"$bin/screendeck-cameras" "$work/cameras.toml" --exit-after $((seconds + 60)) >"$work/cameras.out" &
pids+=($!)
"$bin/vidframe-station" --video --log-level WARN >"$work/station.out" 2>"$work/station.err" &
station=$!
pids+=("$station")

wait_for_line() { # file pattern
    for _ in $(seq 100); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$2' in $1" >&2
    return 1
}
wait_for_line "$work/cameras.out" '^ready'
wait_for_line "$work/station.out" '^listening'
port=$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/station.out")

# The pad: a pin that sets the layout and the sixteen sources, kept open.
exec 3<>"/dev/tcp/127.0.0.1/$port"
echo '@open "PinCtrl" "" "" ""' >&3
read -r -t 5 answer <&3
[ "$answer" = "@ok" ] || { echo "station answered '$answer'" >&2; exit 1; }
echo 'vf:SetActiveLayoutPattern "VidframeMain" "4x4" ""' >&3
for position in $(seq 16); do
    camera=$(( (position - 1) % 4 + 1 ))
    line=$(grep "^camera $camera " "$work/cameras.out")
    live=${line#* live rtsp://*:}
    live=${live%%/*}
    playback=${line#* playback rtsp://*:}
    playback=${playback%%/*}
    echo "vf:SetLayoutSource \"VidframeMain\" \"D$position\" \"127.0.0.$((40 + camera))\" $live $playback 80 \"\" \"\" \"\" $camera \"Best\" \"\" \"\"" >&3
done

playing() {
    exec 4<>"/dev/tcp/127.0.0.1/$port"
    echo '@state' >&4
    local report
    read -r -t 5 report <&4 || true
    exec 4<&-
    grep -o '"state":"playing"' <<<"$report" | wc -l
}
for _ in $(seq 100); do
    [ "$(playing)" -eq 16 ] && break
    sleep 0.1
done
[ "$(playing)" -eq 16 ] || { echo "not all 16 positions play" >&2; exit 1; }
sleep 2 # warm-up: pipelines settle

ticks() { awk '{print $14 + $15}' "/proc/$station/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
[ "$(playing)" -eq 16 ] || { echo "positions stopped playing while measured" >&2; exit 1; }
exec 3<&-
awk -v t=$((after - before)) -v hz="$hz" -v a="$start" -v b="$end" \
    'BEGIN { printf "station cpu per stream %%: %.2f\n", t / hz / (b - a) * 100 / 16 }'
