// The pad page's display windows play what their positions on the pad's
// current station play, through the real host, two real stations and real
// simulated cameras: the host relays the station's media, the page plays it
// with the wall's own player, and stops when the station goes away. Each camera sends pictures of its own size, so
// a picture's size tells which camera it is; its time strip tells it is live.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, TIMEOUT, until } from "./programs.mjs";
import { presentedFrames } from "./wall-media.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "pad-video");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const programs = new Programs(artifacts);

const CAMERAS = [
    { name: "CamA", address: "127.0.0.81", label: "Entrance", width: 320, height: 180 },
    { name: "CamB", address: "127.0.0.82", label: "Gate camera", width: 256, height: 144 },
];
const camerasFile = path.join(artifacts, "cameras.toml");
fs.writeFileSync(camerasFile, CAMERAS.map((c, i) => `
[[camera]]
label = "${c.label}"
address = "${c.address}"
live_port = 3514
playback_port = 60006
source = ${i + 1}
width = ${c.width}
height = ${c.height}
`).join(""));

let padUrl;
const walls = {};
let lobbyStation;
let browser;

function startStation(name, token) {
    const s = programs.start(path.join(bin, "vidframe-station"),
        ["--listen", "127.0.0.1:0", "--video", "--camera-networks", "127.0.0.0/24", "--web", "127.0.0.1:0",
            "--name", name, "--log-level", "INFO"],
        { VIDFRAME_STATION_TOKEN: token }, new RegExp(`^wall ${name}: (\\S+)$`));
    return s.found.then(([, wall]) => ({
        name, token, wall, child: s.child, port: Number(s.lines[0].match(/^listening 127\.0\.0\.1:(\d+)$/)[1]),
    }));
}

before(async () => {
    const cameras = programs.start(path.join(bin, "screendeck-cameras"), [camerasFile], {}, /^ready$/);
    await cameras.found;
    const lobby = await startStation("Lobby", "pad-video-lobby");
    const gate = await startStation("Gate", "pad-video-gate");
    walls.Lobby = lobby.wall;
    lobbyStation = lobby;
    walls.Gate = gate.wall;
    const config = padHostConfig(bin, ['listen = "127.0.0.1:0"'], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${lobby.port} "${lobby.token}" "" "Lobby"`,
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${gate.port} "${gate.token}" "" "Gate"`,
        ...CAMERAS.map((c, i) => `sd:AddChannel "Pad1" "${c.name}" "${c.address}" 3514 60006 80 "" "" "${c.label}" ${i + 1} "Best" "" ""`),
    ]);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    const host = programs.start(path.join(bin, "screendeck-host"), ["run", "--config", configFile, "--log-level", "INFO"],
        {}, /^pad Pad1: (http:\/\/127\.0\.0\.1:\d+\/pad\/Pad1#token=\S+)$/);
    padUrl = (await host.found)[1];
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
});

after(async () => {
    await browser?.close();
    programs.stopAll();
});

const widget = (name) => `[data-widget="Pad1.${name}"]`;
const DISPLAY = '[data-widget="Pad1.Layout';
const TILE = '.tile[data-position="';

// The size of the picture a tile plays now, and whether its pictures are
// live: fresh capture times, a few of them, none older than two seconds.
async function playing(page, tilePrefix, position) {
    const size = await page.$eval(`${tilePrefix}${position}"] video.tile-picture`,
        (video) => (video.hidden ? null : { width: video.videoWidth, height: video.videoHeight }));
    const [frames] = await presentedFrames(page, tilePrefix, [position], 800);
    return { size, live: frames.distinct >= 3 && frames.maxAge < 2000 };
}

// A page in the background is hidden, and shows no video: brought to the front first.
async function showsCamera(page, tilePrefix, position, camera) {
    await page.bringToFront();
    return until(`${camera.label} playing at ${position}`, async () => {
        const now = await playing(page, tilePrefix, position).catch(() => null);
        return now?.live && now.size?.width === camera.width && now.size.height === camera.height;
    });
}

async function pickMonitor(pad, index) {
    await pad.click(widget("MonitorList"));
    await pad.click(`${widget("MonitorList")} [data-index="${index}"]`);
}

describe("the pad plays its station's video", () => {
    test("a display window plays the wall's camera, and another station's once switched", async (t) => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
        const pad = await context.newPage();
        t.after(() => pad.screenshot({ path: path.join(artifacts, "pad-last.png") }));
        const wall = await context.newPage();
        t.after(() => context.close());
        await pad.goto(padUrl);
        await pad.waitForSelector('body[data-ready="true"]');
        await pad.waitForSelector(`${widget("TopBar")}[data-style="SD_ActiveInfoBar"]`);
        await pad.bringToFront();

        // Lobby: the first camera at D1, Gate: the second.
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD1"));
        await pad.waitForSelector(`${widget("LayoutD1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        await showsCamera(pad, DISPLAY, "D1", CAMERAS[0]);
        await wall.goto(walls.Lobby);
        await wall.waitForSelector('body[data-ready="true"]');
        await showsCamera(wall, TILE, "D1", CAMERAS[0]);
        await wall.screenshot({ path: path.join(artifacts, "lobby-wall.png") });
        await showsCamera(pad, DISPLAY, "D1", CAMERAS[0]); // back in front, it plays again
        await pad.screenshot({ path: path.join(artifacts, "pad-lobby.png") });
        // Nothing plays where nothing is: the other windows hold no video.
        assert.equal(await pad.locator(`${widget("LayoutD2")} video`).count(), 0);

        await pickMonitor(pad, 1);
        await pad.waitForSelector(`${widget("LayoutD1")}:not([data-stream="playing"])`, { timeout: TIMEOUT });
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamB"]', widget("LayoutD1"));
        await pad.waitForSelector(`${widget("LayoutD1")}[data-stream="playing"]`, { timeout: TIMEOUT });
        await showsCamera(pad, DISPLAY, "D1", CAMERAS[1]);
        await pad.screenshot({ path: path.join(artifacts, "pad-gate.png") });
        await wall.goto(walls.Gate);
        await wall.waitForSelector('body[data-ready="true"]');
        await showsCamera(wall, TILE, "D1", CAMERAS[1]);

        // And back: the first station's picture again.
        await pad.bringToFront();
        await pickMonitor(pad, 0);
        await showsCamera(pad, DISPLAY, "D1", CAMERAS[0]);
        await pad.screenshot({ path: path.join(artifacts, "pad-lobby-again.png") });

        // The station goes away: its picture goes with it, and the host stays.
        lobbyStation.child.kill("SIGKILL");
        await pad.waitForSelector('#station-link[data-station="offline"]', { timeout: TIMEOUT });
        await pad.waitForSelector(`${widget("LayoutD1")} video`, { state: "detached" });
        assert.equal(await pad.getAttribute("#link-state", "data-state"), "open");
        await pad.screenshot({ path: path.join(artifacts, "pad-station-gone.png") });
    });
});
