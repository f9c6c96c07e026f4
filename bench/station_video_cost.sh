#!/usr/bin/env bash
# The cost of video on a monitor station and its wall, side by side in one
# run: 16 positions (layout 4x4) play 1280x720 25 fps H.264 cameras; over the
# same measuring window after a warm-up, the station's own CPU time and that
# of a bare decoder of the same 16 streams (gst-launch-1.0 rtspsrc ! decodebin
# ! fakesink, a process of its own) and of GStreamer's bare receiving, which
# the station's own RTSP client replaces (rtspsrc ! rtph264depay ! h264parse !
# fakesink, another) are read from /proc, and headless chromium plays the station's wall page
# (bench/wall_video.mjs). Prints
#   station cpu per h264 stream %: X.XX   (percent of one core per stream)
#   decode cpu per h264 stream %: X.XX
#   station to decode cpu ratio: X.XXX    (goal: at most 0.1)
#   receive cpu per h264 stream %: X.XX   (the bare receiving, for information)
#   receive to decode cpu ratio: X.XXX    (rtspsrc's share, for information)
#   wall fps per tile at 16 tiles: X.XX   (frames presented; goal: at least 24)
#   glass to glass latency p95 ms: X.XX   (capture time in the picture's strip
#                                          to its presentation; goal: at most 500)
#   wall page cpu per tile %: X.XX        (for information)
#   bench/station_video_cost.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
bin=$build/bin
for program in screendeck-cameras vidframe-station; do
    [ -x "$bin/$program" ] || { echo "no $bin/$program: build first (scripts/build.sh $build)" >&2; exit 2; }
done
command -v gst-launch-1.0 >/dev/null || { echo "no gst-launch-1.0 (scripts/setup.sh bench)" >&2; exit 2; }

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
"$bin/screendeck-cameras" "$work/cameras.toml" >"$work/cameras.out" &
pids+=($!)
"$bin/vidframe-station" --video --web 127.0.0.1:0 --log-level WARN >"$work/station.out" 2>"$work/station.err" &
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
wait_for_line "$work/station.out" '^wall '
port=$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$work/station.out")
wall=$(sed -n 's/^wall [^:]*: //p' "$work/station.out")

# The pad: a pin that sets the layout and the sixteen sources, kept open.
exec 3<>"/dev/tcp/127.0.0.1/$port"
echo '@open "PinCtrl" "" "" ""' >&3
read -r -t 5 answer <&3
[ "$answer" = "@ok" ] || { echo "station answered '$answer'" >&2; exit 1; }
echo 'vf:SetActiveLayoutPattern "VidframeMain" "4x4" ""' >&3
urls=()
for position in $(seq 16); do
    camera=$(( (position - 1) % 4 + 1 ))
    line=$(grep "^camera $camera " "$work/cameras.out")
    [[ $line =~ live\ rtsp://[^:]*:([0-9]+)/.*playback\ rtsp://[^:]*:([0-9]+)/ ]] ||
        { echo "no ports in '$line'" >&2; exit 1; }
    live=${BASH_REMATCH[1]}
    playback=${BASH_REMATCH[2]}
    urls+=("rtsp://127.0.0.$((40 + camera)):$live/live/$camera")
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

# The decoder the station is compared with: the same sixteen streams, decoded.
decode=()
for url in "${urls[@]}"; do
    decode+=(rtspsrc "location=$url" protocols=tcp latency=40 ! decodebin ! fakesink sync=false)
done
gst-launch-1.0 -q "${decode[@]}" >"$work/decode.out" 2>&1 &
decoder=$!
pids+=("$decoder")
# GStreamer's receiving of the same streams: RTP unpacked and pictures
# framed, as the station did through rtspsrc before its own client.
receive=()
for url in "${urls[@]}"; do
    receive+=(rtspsrc "location=$url" protocols=tcp latency=0 ! rtph264depay ! h264parse
        ! fakesink sync=false)
done
gst-launch-1.0 -q "${receive[@]}" >"$work/receive.out" 2>&1 &
receiver=$!
pids+=("$receiver")
sleep 3 # warm-up: pipelines settle, the decoder reaches its first key frames

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
station_before=$(ticks "$station")
decoder_before=$(ticks "$decoder")
receiver_before=$(ticks "$receiver")
start=$(date +%s.%N)
# The wall page plays over the same window (its own figures on stdout).
node bench/wall_video.mjs "$wall" "$seconds" | tee "$work/wall.out"
station_after=$(ticks "$station")
decoder_after=$(ticks "$decoder")
receiver_after=$(ticks "$receiver")
end=$(date +%s.%N)
[ "$(playing)" -eq 16 ] || { echo "positions stopped playing while measured" >&2; exit 1; }
kill -0 "$decoder" 2>/dev/null || { echo "the decoder stopped: $(cat "$work/decode.out")" >&2; exit 1; }
kill -0 "$receiver" 2>/dev/null || { echo "the receiver stopped: $(cat "$work/receive.out")" >&2; exit 1; }
exec 3<&-
awk -v s=$((station_after - station_before)) -v d=$((decoder_after - decoder_before)) \
    -v r=$((receiver_after - receiver_before)) -v hz="$hz" -v a="$start" -v b="$end" 'BEGIN {
        station = s / hz / (b - a) * 100 / 16
        decoder = d / hz / (b - a) * 100 / 16
        receiver = r / hz / (b - a) * 100 / 16
        printf "station cpu per h264 stream %%: %.2f\n", station
        printf "decode cpu per h264 stream %%: %.2f\n", decoder
        printf "station to decode cpu ratio: %.3f\n", (decoder > 0 ? station / decoder : 0)
        printf "receive cpu per h264 stream %%: %.2f\n", receiver
        printf "receive to decode cpu ratio: %.3f\n", (decoder > 0 ? receiver / decoder : 0)
    }'
