// A station's wall tells the truth about tours, play times and names, through
// the real host and a real station given the site's catalogue: a tour of two
// patterns rotates within its dwell and a layout button ends it, relative
// seeks add up and never run past now, a dropped camera shows its channel's
// label, the pad shows by its name, and a station that goes away leaves its
// last state marked offline.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, until } from "./programs.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "tours");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const programs = new Programs(artifacts);
const DWELL = 2; // seconds per tour step

// The one definition of the site, for the pad's startup and the station's catalogue.
const channels = [
    { id: "CamA", address: "127.0.0.11", label: "Entrance", sourceNo: 1 },
    { id: "CamB", address: "127.0.0.12", label: "Car park", sourceNo: 2 },
];
const patterns = [
    { name: "Quad", type: "2x2", channels: ["CamA", "CamB"] },
    { name: "Single", type: "1x1", channels: ["CamB"] },
];
const quoted = (list) => list.map((n) => ` "${n}"`).join("");
const channelArgs = (c) => `"${c.id}" "${c.address}" 3514 60006 80 "" "" "${c.label}" ${c.sourceNo} "Best" "" ""`;

function catalogueFile() {
    const lines = [
        ...channels.map((c) => `vf:AddChannel ${channelArgs(c)}`),
        ...patterns.map((p) => `vf:AddPattern "${p.name}" "${p.type}" "" ${p.channels.length}${quoted(p.channels)}`),
        `vf:AddTour "Rounds" ${DWELL} 0 2 "Quad" "Single"`,
    ];
    const file = path.join(artifacts, "catalogue.vf");
    fs.writeFileSync(file, ["@vidframe-state 1", ...lines, `@end ${lines.length}`, ""].join("\n"));
    return file;
}

let station;
let padUrl;
let browser;

before(async () => {
    const s = programs.start(path.join(bin, "vidframe-station"),
        ["--listen", "127.0.0.1:0", "--web", "127.0.0.1:0", "--name", "Lobby", "--log-level", "WARN",
            "--catalogue", catalogueFile()],
        { VIDFRAME_STATION_TOKEN: "lobby-token" }, /^wall (\S+): (http:\/\/127\.0\.0\.1:\S+)$/);
    const [, , wallUrl] = await s.found;
    const port = Number(s.lines[0].match(/^listening 127\.0\.0\.1:(\d+)$/)[1]);
    station = { port, wallUrl, child: s.child };
    const tokenFile = path.join(artifacts, "web-token");
    fs.writeFileSync(tokenFile, "tours-test-token-0123456789abcdef\n", { mode: 0o600 });
    const config = padHostConfig(bin, ['listen = "127.0.0.1:0"', `token_file = "${tokenFile}"`], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${port} "lobby-token" "" "Lobby"`,
        ...channels.map((c) => `sd:AddChannel "Pad1" ${channelArgs(c)}`),
        ...patterns.map((p) => `sd:AddPattern "Pad1" "${p.name}" "${p.name}" "${p.type}" ""${quoted(p.channels)}`),
        `sd:AddTour "Pad1" "Rounds" "Rounds" ${DWELL} 0 "Quad" "Single"`,
    ]);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    const host = programs.start(path.join(bin, "screendeck-host"), ["run", "--config", configFile, "--log-level", "WARN"],
        {}, /^pad Pad1: (http:\/\/127\.0\.0\.1:\S+)$/);
    padUrl = (await host.found)[1];
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
    console.log(`chromium ${browser.version()}`);
});

after(async () => {
    await browser?.close();
    programs.stopAll();
});

// The pad and the station's wall side by side, each in a fresh context.
async function open(t, url, ready, name) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, locale: "en-GB" });
    const page = await context.newPage();
    t.after(async () => {
        await page.screenshot({ path: path.join(artifacts, `${name}-${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await page.goto(url);
    await page.waitForSelector(ready);
    return page;
}
const openPad = (t) => open(t, padUrl, '[data-widget="Pad1.TopBar"][data-style="SD_ActiveInfoBar"]', "pad");
const openWall = (t) => open(t, station.wallUrl, 'body[data-ready="true"]', "wall");

const widget = (name) => `[data-widget="Pad1.${name}"]`;
const set = '[data-set="VidframeMain"]';
const tile = (position) => `${set} [data-position="${position}"]`;
const nowSeconds = () => Date.now() / 1000;

// Puts CamA at D1 (by drop, as an operator does: the record carries no label)
// and makes D1 the active display window.
async function cameraAtD1(pad, wall) {
    await pad.bringToFront();
    await pad.click(widget("BtnPt2"));
    await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD1"));
    await pad.waitForSelector(`${widget("LayoutD1")}[data-style="SD_ActiveDisplayWindow"]`);
    await wall.waitForSelector(`${tile("D1")}[data-address="127.0.0.11"]`);
}

describe("the wall tells the truth", () => {
    test("a tour of two patterns rotates within its dwell and a layout button ends it", async (t) => {
        const pad = await openPad(t);
        const wall = await openWall(t);
        await pad.bringToFront();
        await pad.click(widget("BtnTour"));
        await wall.waitForSelector(`${set}[data-tour="Rounds"][data-tour-step="1/2"][data-layout="2x2"]`);
        const started = Date.now();
        assert.match(await wall.textContent(`${set} .set-tour`), /tour Rounds · step 1 of 2 · next in \d s/);
        await wall.waitForSelector(`${set}[data-tour-step="2/2"][data-layout="1x1"]`, { timeout: (DWELL + 2) * 1000 });
        await wall.screenshot({ path: path.join(artifacts, "wall-tour-step-2.png") });
        await wall.waitForSelector(`${set}[data-tour-step="1/2"][data-layout="2x2"]`, { timeout: (DWELL + 2) * 1000 });
        assert.ok(Date.now() - started < (2 * DWELL + 3) * 1000, "two steps within two dwells");
        assert.equal(await wall.getAttribute(tile("D1"), "data-label"), "Entrance");
        await pad.bringToFront();
        await pad.click(widget("BtnPt3"));
        await wall.waitForSelector(`${set}[data-tour=""][data-layout="3x3"]`);
        // It stays ended: no step comes after the dwell.
        await new Promise((r) => setTimeout(r, (DWELL + 0.5) * 1000));
        assert.equal(await wall.getAttribute(set, "data-layout"), "3x3");
        assert.equal(await wall.getAttribute(set, "data-tour-step"), null);
    });

    test("a dropped camera shows its channel's label and the pad shows by its name", async (t) => {
        const pad = await openPad(t);
        const wall = await openWall(t);
        await cameraAtD1(pad, wall);
        assert.equal(await wall.getAttribute(tile("D1"), "data-label"), "Entrance");
        assert.match(await wall.textContent(`${tile("D1")} .tile-label`), /Entrance/);
        await wall.waitForSelector('#pads [data-pad-name="Pad1"]');
        assert.match(await wall.textContent('#pads [data-pad-name="Pad1"] .item-title'), /^Pad1$/);
    });

    test("-10 min twice shows 20 minutes back, Live clears it, +10 min from live plays live", async (t) => {
        const pad = await openPad(t);
        const wall = await openWall(t);
        await cameraAtD1(pad, wall);
        const shownTime = async () => Number(await wall.getAttribute(tile("D1"), "data-time"));
        await pad.click(widget("BtnBkwd10min"));
        await wall.waitForSelector(`${tile("D1")}[data-mode="recorded"]`);
        await pad.click(widget("BtnBkwd10min"));
        await until("20 minutes back", async () => Math.abs(nowSeconds() - 1200 - (await shownTime())) < 5);
        // Recorded video runs on while it plays.
        const before = await shownTime();
        await until("the play time advancing", async () => (await shownTime()) > before);
        assert.match(await wall.textContent(`${tile("D1")} .tile-play`), /\d{4}, \d\d:\d\d:\d\d \S+/);
        assert.match(await wall.textContent(`${tile("D1")} .tile-seek`), /20:0\d back from live/);
        await wall.screenshot({ path: path.join(artifacts, "wall-20-minutes-back.png") });

        await pad.bringToFront();
        await pad.click(widget("BtnLive"));
        await wall.waitForSelector(`${tile("D1")}[data-mode="live"][data-seek=""]`);
        assert.equal(await wall.isHidden(`${tile("D1")} .tile-seek`), true, "no ahead/back badge after Live");

        await pad.click(widget("BtnFwd10min"));
        await wall.waitForSelector(`${tile("D1")}[data-seek="Forward 600"]`);
        assert.equal(await wall.getAttribute(tile("D1"), "data-mode"), "live");
        assert.ok(Math.abs((await shownTime()) - nowSeconds()) < 3, "never past now");
        assert.equal(await wall.isHidden(`${tile("D1")} .tile-seek`), true, "no ahead badge on live video");
    });

    test("a station that goes away leaves its last state on the wall, marked offline", async (t) => {
        const wall = await openWall(t);
        const layout = await wall.getAttribute(set, "data-layout");
        station.child.kill("SIGKILL");
        await wall.waitForSelector('body[data-stale="true"]', { timeout: 2000 });
        assert.match(await wall.textContent("#link-state"), /offline/);
        assert.equal(await wall.getAttribute(set, "data-layout"), layout, "the last state stays");
    });
});
