// The pages' pure helpers under Node: grids, the texts of seeks and link
// times, what a drop carries, how a live tile keeps to the newest picture. Run with TZ=UTC (tests/web/CMakeLists.txt).
import assert from "node:assert/strict";
import { test } from "node:test";

import { span } from "../../web/pad-link.js";
import { carriesSource, droppedSource } from "../../web/pad-sources.js";
import { durationText, pictureTime, seekText } from "../../web/wall/format.js";
import { byPosition, gridOf, positionsOf } from "../../web/wall/grid.js";
import { followLive } from "../../web/wall/live-edge.js";

test("a set's grid is the one the station reports, none without it", () => {
    for (const [reported, grid] of [
        [{ x: 4, y: 4 }, { x: 4, y: 4 }],
        [{ x: 5, y: 3 }, { x: 5, y: 3 }],
        [null, { x: 0, y: 0 }],
        [undefined, { x: 0, y: 0 }],
    ])
        assert.deepEqual(gridOf(reported), grid, JSON.stringify(reported));
});

test("positions fill a grid row by row and sort by number", () => {
    assert.deepEqual(positionsOf({ x: 3, y: 2 }), ["D1", "D2", "D3", "D4", "D5", "D6"]);
    assert.deepEqual(positionsOf({ x: 0, y: 0 }), []);
    assert.deepEqual(["D10", "D2", "D16", "D1"].sort(byPosition), ["D1", "D2", "D10", "D16"]);
});

test("durations and relative seeks", () => {
    for (const [seconds, text] of [[0, "0:00"], [59, "0:59"], [300, "5:00"], [3599, "59:59"],
        [3600, "1:00:00"], [3725, "1:02:05"], [-90, "1:30"]])
        assert.equal(durationText(seconds), text, `${seconds} s`);
    for (const [seek, text] of [
        [{ mode: "Backward", seconds: 300, milliseconds: 0 }, "◀◀ 5:00 back"],
        [{ mode: "Forward", seconds: 3725, milliseconds: 0 }, "▶▶ 1:02:05 ahead"],
        [{ mode: "Sideways", seconds: 5, milliseconds: 0 }, "Sideways 0:05"],
    ])
        assert.equal(seekText(seek), text, JSON.stringify(seek));
});

test("an absolute seek names its moment in the station's zone, with the zone", () => {
    // 2023-11-14 22:13:20.500 UTC, 2023-11-15 07:13:20 in Tokyo
    const seek = { mode: "Absolute", seconds: 1700000000, milliseconds: 500 };
    assert.match(seekText(seek, { name: "Asia/Tokyo" }), /^from .*2023.*7:13:20.* Asia\/Tokyo$/);
    // A zone the browser does not know: its offset and abbreviation.
    assert.match(seekText(seek, { name: "Nowhere/Else", offset: 3600, abbreviation: "XT" }),
        /^from .*2023.*11:13:20.* XT$/);
});

test("the picture's time: live is now, paused is frozen, recorded runs on but never past now", () => {
    const now = 1000;
    for (const [play, time] of [
        [null, now],
        [{ mode: "live", time: null }, now],
        [{ mode: "paused", time: 400, rate: 1, since: 900 }, 400],
        [{ mode: "recorded", time: 400, rate: 1, since: 900 }, 500],
        [{ mode: "recorded", time: 400, rate: -4, since: 900 }, 0],
        [{ mode: "recorded", time: 900, rate: 4, since: 900 }, now],
    ])
        assert.equal(pictureTime(play, now), time, JSON.stringify(play));
});

test("link times in seconds, minutes, hours", () => {
    for (const [seconds, text] of [[0, "0 s"], [59, "59 s"], [60, "1 min 0 s"], [3599, "59 min 59 s"],
        [3600, "1 h 0 min"], [90061, "25 h 1 min"]])
        assert.equal(span(seconds), text, `${seconds} s`);
});

test("a drop carries a camera or an alarm by name, nothing else", () => {
    const type = "application/x-screendeck-source";
    const drop = (data) => ({
        dataTransfer: { types: [type], getData: (t) => (t === type ? data : "") },
    });
    assert.deepEqual(droppedSource(drop('{"camera":"Cam1"}')), { camera: "Cam1" });
    assert.deepEqual(droppedSource(drop('{"alarm":"A7"}')), { alarm: "A7" });
    for (const data of ["", "not json", '{"camera":5}', '{"label":"Cam1"}', "null"])
        assert.equal(droppedSource(drop(data)), null, data);
    assert.equal(droppedSource({}), null);
    assert.equal(carriesSource(drop("")), true);
    assert.equal(carriesSource({ dataTransfer: { types: ["text/plain"] } }), false);
});

test("a live tile jumps to the newest picture when new or far behind, else catches up", () => {
    // The buffer begins at 5 s; its newest range runs from 10 to 20 s.
    for (const [tile, expected] of [
        [{ started: false, currentTime: 0 }, { seekTo: 19.96, rate: 1 }],
        [{ started: true, currentTime: 19.95 }, { seekTo: null, rate: 1 }],
        [{ started: true, currentTime: 19.85 }, { seekTo: null, rate: 1 }],
        [{ started: true, currentTime: 19.7 }, { seekTo: null, rate: 1.1 }],
        [{ started: true, currentTime: 19.5 }, { seekTo: null, rate: 1.25 }],
        [{ started: true, currentTime: 19.21 }, { seekTo: null, rate: 1.25 }],
        [{ started: true, currentTime: 19.1 }, { seekTo: null, rate: 1.25 }],
        [{ started: true, currentTime: 18.9 }, { seekTo: 19.96, rate: 1 }],
        // Before the buffer: nothing to play.
        [{ started: true, currentTime: 4.99 }, { seekTo: 19.96, rate: 1 }],
    ]) {
        const { seekTo, rate } = followLive({ ...tile, bufferedFrom: 5, start: 10, end: 20 });
        assert.equal(seekTo === null ? null : Number(seekTo.toFixed(3)), expected.seekTo, JSON.stringify(tile));
        assert.equal(rate, expected.rate, JSON.stringify(tile));
    }
    // In an older range, close to live: the player steps over the gap itself.
    assert.deepEqual(followLive({ started: true, currentTime: 19.45, bufferedFrom: 5, start: 19.5, end: 20 }),
        { seekTo: null, rate: 1.25 });
    // A range shorter than one picture: the newcomer starts at its beginning.
    assert.deepEqual(followLive({ started: false, currentTime: 0, bufferedFrom: 5, start: 5, end: 5.02 }), { seekTo: 5, rate: 1 });
});
