// The pad page shows its wall and tells the truth about its links, through
// the real host and real stations: each display window carries what its
// position holds (label, play mode, stream state), lists apply the entry
// shown, the keyboard drops cameras, a refused link says why, and a station
// or a host that goes away says so at once. Screenshots at 1024x768 and
// 2560x1440 show the pad fitting its room.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, stationState, until } from "./programs.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "pad-wall");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const programs = new Programs(artifacts);
// Outside the station's camera networks (127.0.0.0/30), as every camera here:
// its stream shows as refused and is never contacted, so no stream plays.
const FAR_CAMERA = "127.0.0.200";

let lobby;
let gate;
let padUrl;
let host;
let browser;

function startStation(name, token, extra = []) {
    const s = programs.start(path.join(bin, "vidframe-station"),
        ["--listen", "127.0.0.1:0", "--name", name, "--log-level", "WARN", ...extra],
        { VIDFRAME_STATION_TOKEN: token }, /^listening 127\.0\.0\.1:(\d+)$/);
    return s.found.then(([, port]) => ({ name, token, port: Number(port), child: s.child }));
}

// Gives a station its catalogue as any pad may: one link, its definitions.
function addStationCatalogue(station, lines) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(station.port, "127.0.0.1", () =>
            socket.write(`@open "PinCtrl" "${station.token}" "" ""\n${lines.join("\n")}\n`));
        socket.on("data", (chunk) => {
            if (String(chunk).startsWith("@ok")) {
                // The station applies what follows @ok before it hears the close.
                setTimeout(() => { socket.end(); resolve(); }, 100);
            }
        });
        socket.on("error", reject);
    });
}

before(async () => {
    lobby = await startStation("Lobby", "lobby-token", ["--video", "--camera-networks", "127.0.0.0/30"]);
    gate = await startStation("Gate", "gate-token");
    // The patterns too, so that the pad's tour has something to show there.
    await addStationCatalogue(lobby, [
        `vf:AddChannel "CamB" "${FAR_CAMERA}" 3514 60006 80 "" "" "Car park" 2 "Best" "" ""`,
        'vf:AddPattern "Pair" "1x1" "" 1 "CamA"',
        'vf:AddPattern "Quad" "2x2" "" 2 "CamA" "CamB"',
    ]);
    const tokenFile = path.join(artifacts, "web-token");
    fs.writeFileSync(tokenFile, "pad-wall-test-token-0123456789abcdef\n", { mode: 0o600 });
    const config = padHostConfig(bin, ['listen = "127.0.0.1:0"', `token_file = "${tokenFile}"`], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${lobby.port} "${lobby.token}" "" "Lobby"`,
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${gate.port} "${gate.token}" "" "Gate"`,
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${gate.port} "not-the-token" "" "Gate with a wrong token"`,
        'sd:AddChannel "Pad1" "CamA" "127.0.0.11" 3514 60006 80 "operator" "secret-5" "Entrance" 1 "Best" "" ""',
        // Recorded without a label: the station's catalogue names it.
        `sd:AddChannel "Pad1" "CamB" "${FAR_CAMERA}" 3514 60006 80 "" "" "" 2 "Best" "" ""`,
        'sd:AddPattern "Pad1" "Pair" "Entrance and car park" "1x1" "" "CamA"',
        'sd:AddPattern "Pad1" "Quad" "All four" "2x2" "" "CamA" "CamB"',
        'sd:AddTour "Pad1" "Rounds" "Night rounds" 10 0 "Pair" "Quad"',
    ]);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    const started = programs.start(path.join(bin, "screendeck-host"), ["run", "--config", configFile, "--log-level", "WARN"],
        // The host seeks in its own zone, not the browser's.
        { TZ: "Asia/Tokyo" }, /^pad Pad1: (http:\/\/127\.0\.0\.1:\d+\/pad\/Pad1\S*)$/);
    padUrl = (await started.found)[1];
    host = started.child;
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
});

after(async () => {
    await browser?.close();
    programs.stopAll();
});

async function openPad(t, viewport = { width: 1280, height: 720 }) {
    const context = await browser.newContext({ viewport, timezoneId: "America/New_York" });
    const page = await context.newPage();
    t.after(async () => {
        await page.screenshot({ path: path.join(artifacts, `${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await page.goto(padUrl);
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForSelector('[data-widget="Pad1.TopBar"][data-style="SD_ActiveInfoBar"]');
    await page.bringToFront();
    return page;
}

const widget = (name) => `[data-widget="Pad1.${name}"]`;
const lobbySet = async () => (await stationState(lobby)).patternSets?.VidframeMain;

async function pick(page, list, index) {
    await page.click(list);
    await page.click(`${list} [data-index="${index}"]`);
}

describe("the pad shows its wall", () => {
    test("the pattern shown at start applies when picked", async (t) => {
        const page = await openPad(t);
        const list = widget("PatternList");
        await page.waitForSelector(`${list} [data-index="0"][aria-selected="true"]`, { state: "attached" });
        assert.equal((await lobbySet())?.positions?.D1?.source ?? null, null, "nothing applied yet");
        await pick(page, list, 0);
        await until("Pair on the station", async () => (await lobbySet())?.layoutType === "1x1");
        assert.equal((await lobbySet()).positions.D1.source.address, "127.0.0.11");
        // And again: a pick of the entry shown is a pick.
        await page.click(widget("BtnPt2"));
        await until("2x2 on the station", async () => (await lobbySet())?.layoutType === "2x2");
        await pick(page, list, 0);
        await until("Pair again", async () => (await lobbySet())?.layoutType === "1x1");
    });

    test("arrowing through an open list only previews; Enter applies", async (t) => {
        const page = await openPad(t);
        const list = widget("PatternList");
        await page.click(widget("BtnPt2"));
        await until("2x2 on the station", async () => (await lobbySet())?.layoutType === "2x2");
        await page.focus(list);
        await page.keyboard.press("ArrowDown"); // opens at the entry shown
        await page.keyboard.press("ArrowDown"); // previews Quad
        await page.waitForSelector(`${list} [data-index="1"].previewed`);
        await page.keyboard.press("ArrowUp");
        await page.keyboard.press("Escape");
        await new Promise((r) => setTimeout(r, 300));
        assert.equal((await lobbySet()).layoutType, "2x2", "nothing applied by arrowing");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        await until("Quad on the station", async () => {
            const set = await lobbySet();
            return set?.layoutType === "2x2" && set.positions?.D2?.source?.address === FAR_CAMERA;
        });
    });

    test("a keyboard drop shows the channel's label, play mode and stream at the display window", async (t) => {
        const page = await openPad(t);
        await page.click(widget("BtnPt2"));
        // Pick the camera, then the display window: the keyboard's drag.
        await page.focus('[data-camera="CamB"]');
        await page.keyboard.press("Enter");
        await page.waitForSelector('[data-camera="CamB"][aria-pressed="true"]');
        await page.focus(widget("LayoutD3"));
        await page.keyboard.press("Enter");
        await until("CamB at D3 on the station", async () =>
            (await lobbySet())?.positions?.D3?.source?.address === FAR_CAMERA);
        const d3 = widget("LayoutD3");
        // The station's catalogue names the unlabelled record; the station
        // refuses its stream (outside its camera networks).
        await page.waitForSelector(`${d3}[data-label="Car park"][data-stream="refused"]`, { state: "attached" });
        await page.click(widget("BtnFwd"));
        await page.waitForSelector(`${d3}[data-play="Forward"]`, { state: "attached" });
        const position = (await lobbySet()).positions.D3;
        assert.equal(position.playMode, "Forward");
        assert.equal(position.stream.state, "refused");
        assert.match(await page.textContent(`${d3} .display-shows`), /Car park · Forward · refused/);
        // Nothing of a login, an address or a URL reaches the display windows.
        const shown = await page.$$eval('[data-kind="DisplayWindow"]', (cells) => cells.map((c) => c.outerHTML).join(""));
        for (const secret of ["secret-5", "operator", "rtsp:", FAR_CAMERA])
            assert.ok(!shown.includes(secret), secret);
    });

    test("a running tour shows on the pad", async (t) => {
        const page = await openPad(t);
        await pick(page, widget("TourList"), 0);
        await page.click(widget("BtnTour"));
        await until("Rounds on the station", async () => (await lobbySet())?.runningTour === "Rounds");
        await page.waitForSelector('#wall-tour[data-tour="Rounds"]');
        assert.match(await page.textContent("#wall-tour"), /^tour Rounds/);
        await pick(page, widget("PatternList"), 1);
        await page.waitForSelector('#wall-tour[data-tour=""]', { state: "attached" });
    });

    test("switching monitors shows the other wall, and a refused link says why", async (t) => {
        const page = await openPad(t);
        const d3 = widget("LayoutD3");
        await page.waitForSelector(`${d3}[data-label="Car park"]`, { state: "attached" });
        await pick(page, widget("MonitorList"), 1);
        await page.waitForSelector(`${d3}[data-label=""]`, { state: "attached" });
        await page.waitForSelector('#station-link[data-station="up"]');
        await pick(page, widget("MonitorList"), 2);
        const link = await page.waitForSelector('#station-link[data-station="refused"]');
        assert.equal(await link.textContent(), "station refused the link: bad token");
        await pick(page, widget("MonitorList"), 0);
        await page.waitForSelector(`${d3}[data-label="Car park"]`, { state: "attached" });
    });

    test("the pad fits 1024x768 and uses the space of 2560x1440", async (t) => {
        for (const viewport of [{ width: 1024, height: 768 }, { width: 2560, height: 1440 }]) {
            const page = await openPad(t, viewport);
            const main = await page.locator(widget("Main")).boundingBox();
            for (const name of ["BtnFwd10min", "BtnSeek", "BtnLive", "SeekTime"]) {
                const box = await page.locator(widget(name)).boundingBox();
                assert.ok(box.x + box.width <= viewport.width && box.y + box.height <= viewport.height,
                    `${name} inside ${viewport.width}x${viewport.height}`);
                // Its caption is not cut.
                const clipped = await page.$eval(widget(name), (e) => e.scrollWidth > e.clientWidth + 1);
                assert.ok(!clipped, `${name} shows its whole caption`);
            }
            if (viewport.width > 2000)
                assert.ok(main.width > 1400 && main.height > 1000, `the pad grows: ${JSON.stringify(main)}`);
            await page.screenshot({ path: path.join(artifacts, `pad-${viewport.width}x${viewport.height}.png`) });
        }
    });

    test("times are the host's: its zone beside the pickers and on alarms, and Now", async (t) => {
        const page = await openPad(t);
        const tools = widget("Main") + " .time-tools";
        assert.equal(await page.textContent(`${tools} .zone`), "JST (UTC+09:00)");
        const today = new Date().toLocaleDateString("en-CA", { timeZone: "Asia/Tokyo" });
        // Read through Playwright, not waitForFunction: a predicate polled
        // again is run by eval, which the page's Content Security Policy refuses.
        const seekDateIs = (day) => until(`the seek date ${day}`, async () => (await page.inputValue(widget("SeekDate"))) === day);
        await seekDateIs(today);
        await page.fill(widget("SeekDate"), "2009-03-07");
        await seekDateIs("2009-03-07");
        await page.click(`${tools} [data-action="now"]`);
        await seekDateIs(today);

        await page.click("#raise-alarm");
        const alarm = page.locator(".source-alarm").first();
        await alarm.waitFor();
        assert.match(await alarm.textContent(), / JST/);
        await alarm.locator('[data-action="acknowledgeAlarm"]').click();
        await page.waitForSelector('.source-alarm[data-acknowledged="true"]');
        await page.locator('.source-alarm [data-action="clearAlarm"]').first().click();
        await page.waitForSelector(".source-alarm", { state: "detached" });

        // The icon is there for the browser that asks for it.
        const origin = new URL(padUrl).origin;
        for (const icon of ["/favicon.ico", "/favicon.svg"])
            assert.equal((await page.request.get(origin + icon)).status(), 200, icon);
    });

    test("a killed station shows offline within 2 s, and a host that goes away says so", async (t) => {
        const page = await openPad(t);
        await page.waitForSelector('#station-link[data-station="up"]');
        const killed = Date.now();
        lobby.child.kill("SIGKILL");
        await page.waitForSelector('#station-link[data-station="offline"]', { timeout: 2000 });
        console.log(`station offline on the pad after ${Date.now() - killed} ms`);
        await page.waitForSelector(`${widget("LayoutD3")}[data-label=""]`, { state: "attached" });
        host.kill("SIGKILL");
        await page.waitForSelector('#link-state[data-state="lost"]', { timeout: 2000 });
        assert.match(await page.textContent("#link-state"), /host gone/);
        assert.equal(await page.getAttribute("#station-link", "data-station"), "unknown");
    });
});
