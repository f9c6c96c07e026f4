// A 4x4 wall of H.264 cameras in headless Chromium through the real programs:
// every tile presents the camera's own pictures at its frame rate and close
// to the live edge (the age read from the time strip each picture carries),
// a JPEG camera beside them, hidden positions and a hidden page get nothing,
// a killed camera comes back, and Stop freezes a tile until Live.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import readline from "node:readline";
import { chromium } from "playwright-core";
import { Programs, stationState, TIMEOUT, until } from "./programs.mjs";
import { mediaOf, presentedFrames } from "./wall-media.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "wall-video-grid");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const programs = new Programs(artifacts);

// Sixteen H.264 cameras and one JPEG camera on one loopback address and
// port of this test's own; small pictures, so that two cores keep up.
const ADDRESS = "127.0.0.83";
const camerasFile = path.join(artifacts, "cameras.toml");
const H264 = 16;
const JPEG_SOURCE = 17;
fs.writeFileSync(camerasFile, Array.from({ length: H264 + 1 }, (_, i) => `
[[camera]]
label = "Cam ${i + 1}"
address = "${ADDRESS}"
live_port = PORT
playback_port = PORT
source = ${i + 1}
width = 320
height = 180
pattern = "ball"
${i + 1 === JPEG_SOURCE ? 'codec = "jpeg"' : ""}
`).join(""));

const TOKEN = "wall-video-grid-token";
const SET = "VidframeMain";
const OTHER = "Side";
let station;
let wallUrl;
let browser;
let cameras;
let livePort;
let pin;

// A port free now on the cameras' address, for all of them (one server).
async function freePort() {
    const server = net.createServer();
    await new Promise((resolve) => server.listen(0, ADDRESS, resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

function startCameras() {
    fs.writeFileSync(camerasFile, fs.readFileSync(camerasFile, "utf8").replaceAll("PORT", String(livePort)));
    return programs.start(path.join(bin, "screendeck-cameras"), [camerasFile], {}, /^ready$/);
}

// A pin on the station that sends lines and waits for the station to apply them.
async function openPin(port) {
    const socket = net.connect(port, "127.0.0.1");
    await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
    const lines = readline.createInterface({ input: socket });
    const waiting = [];
    lines.on("line", (line) => waiting.shift()?.(line));
    const read = () => new Promise((resolve) => waiting.push(resolve));
    socket.write(`@open "PinCtrl" "${TOKEN}" "" ""\n`);
    assert.equal(await read(), "@ok");
    return {
        async send(...commands) {
            socket.write(commands.map((line) => `${line}\n`).join("") + 'vf:SetEvent "Sync" "LayoutChange" "sync"\n');
            await read();
        },
        close: () => socket.destroy(),
    };
}

const source = (set, position, sourceNo) =>
    `vf:SetLayoutSource "${set}" "${position}" "${ADDRESS}" ${livePort} ${livePort} 80 "" "" "" ${sourceNo} "Best" "" ""`;
const tile = (set, position) => `.set[data-set="${set}"] .tile[data-position="${position}"]`;
const prefix = (set) => `.set[data-set="${set}"] .tile[data-position="`;
const positions = Array.from({ length: H264 }, (_, i) => `D${i + 1}`);

before(async () => {
    livePort = await freePort();
    cameras = startCameras();
    await cameras.found;
    const s = programs.start(path.join(bin, "vidframe-station"),
        ["--listen", "127.0.0.1:0", "--video", "--web", "127.0.0.1:0", "--name", "Grid", "--log-level", "INFO"],
        { VIDFRAME_STATION_TOKEN: TOKEN }, /^wall Grid: (\S+)$/);
    wallUrl = (await s.found)[1];
    station = { port: Number(s.lines[0].match(/^listening 127\.0\.0\.1:(\d+)$/)[1]), token: TOKEN };
    pin = await openPin(station.port);
    await pin.send(`vf:SetActiveLayoutPattern "${SET}" "4x4" ""`, ...positions.map((p, i) => source(SET, p, i + 1)),
        `vf:SetActiveLayoutPattern "${OTHER}" "1x1" ""`, source(OTHER, "D1", JPEG_SOURCE));
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox", "--autoplay-policy=no-user-gesture-required"] });
});

after(async () => {
    pin?.close();
    await browser?.close();
    programs.stopAll();
});

async function openWall(t) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const wall = await context.newPage();
    const media = mediaOf(wall);
    t.after(async () => {
        await wall.screenshot({ path: path.join(artifacts, `${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await wall.goto(wallUrl);
    await wall.bringToFront();
    await wall.waitForSelector('body[data-ready="true"]');
    return { wall, media };
}

const streamAt = async (set, position) => (await stationState(station)).patternSets?.[set]?.positions?.[position]?.stream;

// Under a sanitizer the programs run several times slower: there the pictures
// must flow, and the full rate is the plain build's to show.
const minimumRate = process.env.SD_SANITIZED === "1" ? 10 : 20;

describe("wall video grid", () => {
    test("sixteen H.264 tiles play at the cameras' rate, close to live, with no decoder in the station", async (t) => {
        const { wall } = await openWall(t);
        for (const position of positions)
            await wall.waitForSelector(`${tile(SET, position)}[data-stream="playing"]`, { timeout: TIMEOUT });
        const stream = await streamAt(SET, "D1");
        assert.ok(stream.elements.includes("h264-depacketiser"), stream.elements.join(" "));
        assert.ok(!stream.elements.some((name) => /dec|enc/.test(name)), `no decoder: ${stream.elements.join(" ")}`);
        await until("every tile presenting pictures", async () =>
            (await presentedFrames(wall, prefix(SET), positions, 500)).every((f) => f.frames > 3), { timeout: 2 * TIMEOUT });
        // The strip of every third picture: reading pictures back costs the page more than showing them.
        const tiles = await presentedFrames(wall, prefix(SET), positions, 3000, { ageEvery: 3 });
        await wall.locator(`.set[data-set="${SET}"]`).screenshot({ path: path.join(artifacts, "sixteen-tiles.png") });
        for (const [i, result] of tiles.entries()) {
            // Pictures shown, not callbacks: a page rendered less often than
            // 25 times a second sees two pictures in one callback.
            assert.ok(result.shown / 3 >= minimumRate, `${positions[i]}: ${result.shown / 3} frames a second shown`);
            const read = Math.floor(result.frames / 3);
            assert.ok(result.distinct >= 0.9 * read, `${positions[i]}: the pictures move (${result.distinct} distinct of ${read})`);
            assert.ok(result.maxAge < 1000, `${positions[i]}: frame age up to ${result.maxAge} ms`);
        }
    });

    test("a JPEG camera plays beside them", async (t) => {
        const { wall } = await openWall(t);
        await wall.waitForSelector(`${tile(OTHER, "D1")}[data-stream="playing"] img.tile-picture:not([hidden])`, { timeout: TIMEOUT });
        const src = () => wall.$eval(`${tile(OTHER, "D1")} img.tile-picture`, (img) => img.src);
        const first = await src();
        await until("a new JPEG picture", async () => (await src()) !== first);
        await wall.locator(tile(OTHER, "D1")).screenshot({ path: path.join(artifacts, "jpeg-tile.png") });
    });

    // What was already on its way when a stream stopped still arrives, and
    // later on a loaded machine: a count is read once it has stood still for
    // 300 ms, which a playing stream (a picture every 40 ms) never does.
    async function settled(count) {
        let last = count();
        let since = Date.now();
        await until("the media on its way to arrive", async () => {
            if (count() !== last) {
                last = count();
                since = Date.now();
            }
            return Date.now() - since >= 300;
        });
        return last;
    }

    test("hidden positions and a hidden page receive nothing", async (t) => {
        const { wall, media } = await openWall(t);
        await until("media for D16", async () => media.count(SET, "D16") > 10);
        await pin.send(`vf:SetActiveLayoutPattern "${SET}" "2x2" ""`);
        await until("D16's stream closed", async () => (await streamAt(SET, "D16")) === null);
        const hidden = await settled(() => media.count(SET, "D16"));
        await new Promise((r) => setTimeout(r, 1000));
        assert.equal(media.count(SET, "D16"), hidden, "a position the layout hides gets nothing");
        assert.ok(media.count(SET, "D1") > hidden + 10 || media.count(SET, "D1") > 20);

        await wall.evaluate(() => {
            Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
            document.dispatchEvent(new Event("visibilitychange"));
        });
        const all = await settled(() => media.total());
        await new Promise((r) => setTimeout(r, 1000));
        assert.equal(media.total(), all, "a hidden page gets nothing");
        await wall.evaluate(() => {
            Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
            document.dispatchEvent(new Event("visibilitychange"));
        });
        await until("media again once shown", async () => media.total() > all + 10);
        await pin.send(`vf:SetActiveLayoutPattern "${SET}" "4x4" ""`);
    });

    test("a killed camera comes back, and Stop freezes a tile until Live", async (t) => {
        const { wall } = await openWall(t);
        await wall.waitForSelector(`${tile(SET, "D1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        cameras.child.kill("SIGKILL");
        await wall.waitForSelector(`${tile(SET, "D1")}:is([data-stream="failed"], [data-stream="lost"])`, { timeout: TIMEOUT });
        await wall.locator(tile(SET, "D1")).screenshot({ path: path.join(artifacts, "d1-camera-gone.png") });
        cameras = startCameras();
        await cameras.found;
        await wall.waitForSelector(`${tile(SET, "D1")}[data-stream="playing"]`, { timeout: 2 * TIMEOUT });
        await until("D1 presenting again", async () => (await presentedFrames(wall, prefix(SET), ["D1"], 500))[0].frames > 5,
            { timeout: TIMEOUT });

        await pin.send(`vf:DoPlayCmd "${SET}" "D1" "Stop"`);
        await wall.waitForSelector(`${tile(SET, "D1")}[data-stream="stopped"]`);
        await new Promise((r) => setTimeout(r, 500)); // pictures in flight land
        const [frozen] = await presentedFrames(wall, prefix(SET), ["D1"], 1000);
        assert.equal(frozen.frames, 0, "a stopped tile stays still");
        await wall.locator(tile(SET, "D1")).screenshot({ path: path.join(artifacts, "d1-stopped.png") });
        await pin.send(`vf:DoPlayCmd "${SET}" "D1" "Live"`);
        await wall.waitForSelector(`${tile(SET, "D1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        await until("D1 live again", async () => (await presentedFrames(wall, prefix(SET), ["D1"], 500))[0].frames > 5,
            { timeout: TIMEOUT });
    });
});
