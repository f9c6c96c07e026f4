// Video on a station's wall page in headless Chromium, end to end: a pad page
// drops cameras and presses the playback buttons, a real station plays the
// streams of real simulated cameras, and its wall page shows them. What the
// cameras served is read from their own record, not from pixels.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, stationState, TIMEOUT, until } from "./programs.mjs";
import { mediaOf } from "./wall-media.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "wall-video");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const programs = new Programs(artifacts);

// The pad drops cameras with the module's default ports, so the cameras
// listen on them, at loopback addresses of this test's own. The station
// plays 127.0.0.0/26 only: the second camera is outside.
const INSIDE = "127.0.0.61";
const OUTSIDE = "127.0.0.70";
const record = path.join(artifacts, "served.jsonl");
const camerasFile = path.join(artifacts, "cameras.toml");
fs.writeFileSync(camerasFile, [[INSIDE, "Entrance", 1], [OUTSIDE, "Far away", 2]].map(([address, label, n]) => `
[[camera]]
label = "${label}"
address = "${address}"
live_port = 3514
playback_port = 60006
source = ${n}
width = 320
height = 180
`).join(""));
fs.rmSync(record, { force: true });

function startCameras() {
    return programs.start(path.join(bin, "screendeck-cameras"), [camerasFile, "--record", record], {}, /^ready$/);
}

function served() {
    if (!fs.existsSync(record))
        return [];
    return fs.readFileSync(record, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

const STATION_TOKEN = "wall-video-station-token";
let station;
let cameras;
let padUrl;
let wallUrl;
let browser;

before(async () => {
    cameras = startCameras();
    await cameras.found;
    const s = programs.start(path.join(bin, "vidframe-station"),
        ["--listen", "127.0.0.1:0", "--video", "--camera-networks", "127.0.0.0/26", "--web", "127.0.0.1:0", "--name", "Lobby", "--log-level", "INFO"],
        { VIDFRAME_STATION_TOKEN: STATION_TOKEN }, /^wall Lobby: (\S+)$/);
    wallUrl = (await s.found)[1];
    station = { port: Number(s.lines[0].match(/^listening 127\.0\.0\.1:(\d+)$/)[1]), token: STATION_TOKEN };
    const config = padHostConfig(bin, ['listen = "127.0.0.1:0"'], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${station.port} "${STATION_TOKEN}" "" "Lobby"`,
        `sd:AddChannel "Pad1" "CamA" "${INSIDE}" 3514 60006 80 "" "" "Entrance" 1 "Best" "" ""`,
        `sd:AddChannel "Pad1" "CamB" "${OUTSIDE}" 3514 60006 80 "" "" "Far away" 2 "Best" "" ""`,
    ]);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    const host = programs.start(path.join(bin, "screendeck-host"), ["run", "--config", configFile, "--log-level", "WARN"],
        {}, /^pad Pad1: (http:\/\/127\.0\.0\.1:\d+\/pad\/Pad1#token=\S+)$/);
    padUrl = (await host.found)[1];
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
    console.log(`chromium ${browser.version()}`);
});

after(async () => {
    await browser?.close();
    programs.stopAll();
});

const widget = (name) => `[data-widget="Pad1.${name}"]`;
const tile = (position) => `.tile[data-position="${position}"]`;

// The pad page and the wall page, side by side in one fresh context.
async function openPages(t) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const pad = await context.newPage();
    const wall = await context.newPage();
    const media = mediaOf(wall);
    t.after(async () => {
        await wall.screenshot({ path: path.join(artifacts, `${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await pad.goto(padUrl);
    await pad.waitForSelector('[data-widget="Pad1.TopBar"][data-style="SD_ActiveInfoBar"]');
    await wall.goto(wallUrl);
    await wall.waitForSelector('body[data-ready="true"]');
    return { pad, wall, media };
}

// The picture a tile shows now: its pixels as a data URL, and how much they
// vary (a blank picture does not).
async function picture(wall, position) {
    return wall.$eval(`${tile(position)} video.tile-picture`, (video) => {
        if (video.hidden || video.videoWidth === 0)
            return null;
        const canvas = document.createElement("canvas");
        canvas.width = video.videoWidth;
        canvas.height = video.videoHeight;
        const context = canvas.getContext("2d");
        context.drawImage(video, 0, 0);
        const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let sum = 0;
        let squares = 0;
        for (let i = 0; i < pixels.length; i += 4) {
            const grey = (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
            sum += grey;
            squares += grey * grey;
        }
        const n = pixels.length / 4;
        return { data: canvas.toDataURL(), spread: Math.sqrt(squares / n - (sum / n) ** 2) };
    });
}

async function nextPicture(wall, position, previous) {
    return until(`a new picture at ${position}`, async () => {
        const now = await picture(wall, position);
        return now && now.data !== previous?.data && now;
    });
}

async function streamAt(position) {
    return (await stationState(station)).patternSets?.VidframeMain?.positions?.[position]?.stream;
}

const plays = () => served().filter((line) => line.event === "play" && line.server === `${INSIDE}:60006`);

describe("wall video", () => {
    test("a camera dropped on D3 plays at D3; seeks and play modes act on the picture", async (t) => {
        const { pad, wall } = await openPages(t);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD3"));
        await wall.waitForSelector(`${tile("D3")}[data-stream="playing"]`, { timeout: TIMEOUT });
        const first = await nextPicture(wall, "D3", null);
        const second = await nextPicture(wall, "D3", first);
        assert.ok(first.spread > 10 && second.spread > 10, "neither picture is blank");
        await wall.locator(tile("D3")).screenshot({ path: path.join(artifacts, "d3-live.png") });

        // Five minutes back: the camera is asked for the recording from then.
        await pad.waitForSelector(`${widget("LayoutD3")}[data-style="SD_ActiveDisplayWindow"]`);
        const asked = Date.now() / 1000 - 300;
        const before = plays().length;
        await pad.click(widget("BtnBkwd5min"));
        const seek = await until("the camera serving recorded video", async () => plays()[before]);
        assert.equal(seek.kind, "playback");
        assert.equal(seek.rate, 1);
        assert.ok(Math.abs(seek.start - asked) < 5, `start ${seek.start}, asked ${asked}`);
        await until("pictures of the recording", async () => (await streamAt("D3"))?.live === false && (await streamAt("D3")).frames > 2);
        await nextPicture(wall, "D3", await picture(wall, "D3"));
        await wall.locator(tile("D3")).screenshot({ path: path.join(artifacts, "d3-five-minutes-back.png") });

        // Stop freezes the picture; Live brings it back.
        await pad.click(widget("BtnStop"));
        await until("D3 paused", async () => (await streamAt("D3"))?.paused);
        await new Promise((r) => setTimeout(r, 600)); // the last picture in flight lands
        const frozen = await picture(wall, "D3");
        const frames = (await streamAt("D3")).frames;
        await new Promise((r) => setTimeout(r, 1200));
        assert.equal((await picture(wall, "D3")).data, frozen.data, "the picture stays still");
        assert.equal((await streamAt("D3")).frames, frames);
        await pad.click(widget("BtnLive"));
        await until("the camera serving live video again", async () => served().some((line) =>
            line.event === "play" && line.kind === "live" && line.at > seek.at));
        await nextPicture(wall, "D3", frozen);
        assert.equal((await streamAt("D3")).live, true);
    });

    test("a camera outside the allowed networks shows as refused and is never contacted", async (t) => {
        const { pad, wall } = await openPages(t);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamB"]', widget("LayoutD4"));
        await wall.waitForSelector(`${tile("D4")}[data-stream="refused"]`, { timeout: TIMEOUT });
        await wall.locator(tile("D4")).screenshot({ path: path.join(artifacts, "d4-refused.png") });
        await new Promise((r) => setTimeout(r, 1000));
        assert.equal(served().filter((line) => line.server.startsWith(`${OUTSIDE}:`)).length, 0);
        assert.equal((await streamAt("D4")).frames, 0);
    });

    test("a camera killed and restarted comes back on the wall", async (t) => {
        const { pad, wall } = await openPages(t);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD1"));
        await wall.waitForSelector(`${tile("D1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        cameras.child.kill("SIGKILL");
        await wall.waitForSelector(`${tile("D1")}:is([data-stream="failed"], [data-stream="lost"])`, { timeout: TIMEOUT });
        await wall.locator(tile("D1")).screenshot({ path: path.join(artifacts, "d1-failed.png") });
        cameras = startCameras();
        await cameras.found;
        await wall.waitForSelector(`${tile("D1")}[data-stream="playing"]`, { timeout: 2 * TIMEOUT });
        const back = await nextPicture(wall, "D1", await picture(wall, "D1"));
        await nextPicture(wall, "D1", back);
    });

    test("a stream stays playing while pictures come, is lost when its camera falls silent, and plays again", async (t) => {
        const { pad, wall } = await openPages(t);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD1"));
        await wall.waitForSelector(`${tile("D1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        // The station's word on the new stream, not the wall's on the one a
        // test before left at D1.
        await until("D1's new stream playing", async () => (await streamAt("D1"))?.state === "playing");
        // Past the 2 s a silence may last: pictures keep it playing all along.
        for (const end = Date.now() + 3000; Date.now() < end;) {
            assert.equal((await streamAt("D1")).state, "playing");
            await new Promise((r) => setTimeout(r, 200));
        }
        // Frozen, the camera keeps its connections open and sends nothing.
        cameras.child.kill("SIGSTOP");
        try {
            await wall.waitForSelector(`${tile("D1")}[data-stream="lost"]`, { timeout: TIMEOUT });
            await wall.locator(tile("D1")).screenshot({ path: path.join(artifacts, "d1-lost.png") });
        } finally {
            cameras.child.kill("SIGCONT");
        }
        await wall.waitForSelector(`${tile("D1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        const back = await nextPicture(wall, "D1", await picture(wall, "D1"));
        await nextPicture(wall, "D1", back);
    });

    test("a layout that hides a position closes its stream and the page gets nothing of it", async (t) => {
        const { pad, wall, media } = await openPages(t);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD2"));
        await wall.waitForSelector(`${tile("D2")}[data-stream="playing"]`, { timeout: TIMEOUT });
        await pad.click(widget("BtnPt1"));
        await wall.waitForSelector(`.set[data-layout="1x1"]`);
        await until("D2's stream closed", async () => (await streamAt("D2")) === null);
        await new Promise((r) => setTimeout(r, 300)); // what was on its way lands
        const asked = media.count("VidframeMain", "D2");
        await new Promise((r) => setTimeout(r, 1000));
        assert.equal(media.count("VidframeMain", "D2"), asked);
        assert.equal((await streamAt("D1")).state, "playing");
    });
});
