// The pad console in headless Chromium, through the real host and two real
// monitor stations: layout, drops, seeks, fold, the dialog, monitor switching,
// the station link with its age, and the access rules. What the stations hold
// is read from their @state and seen on their wall pages.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, stationState, until as waitUntil } from "./programs.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = process.env.SD_ARTIFACTS ?? "browser-artifacts";
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const PASSWORD = "cam-pass-5ecret";
const programs = new Programs(artifacts);
const start = (...args) => programs.start(...args);

// The pad's pattern set on the station it shows.
async function padSet(station) {
    return (await stationState(station)).patternSets?.VidframeMain;
}

function until(what, probe) {
    return waitUntil(what, probe, { context: async () => `; station: ${JSON.stringify(await padSet(stations[0]))}` });
}

const CONTROL_TOKEN = "browser-control-token-0123456789";
// The token of a printed address, which carries it in its fragment.
const tokenOf = (url) => new URLSearchParams(new URL(url).hash.slice(1)).get("token");
let stations = [];
let padUrl;
let controlPort;
let browser;
let hostProcess;

before(async () => {
    for (const [name, token] of [["Lobby", "lobby-token"], ["Gate", "gate-token"]]) {
        const s = start(path.join(bin, "vidframe-station"),
            ["--listen", "127.0.0.1:0", "--web", "127.0.0.1:0", "--name", name, "--log-level", "WARN"],
            { VIDFRAME_STATION_TOKEN: token }, /^wall (\S+): (http:\/\/127\.0\.0\.1:\d+\/wall\/#token=\S+)$/);
        const [, wallName, wallUrl] = await s.found;
        assert.equal(wallName, name);
        // The wall line comes once the pins are taken, after the listening line.
        const port = Number(s.lines[0].match(/^listening 127\.0\.0\.1:(\d+)$/)[1]);
        stations.push({ name, token, port, wallUrl });
    }
    const [lobby, gate] = stations;
    const tokenFile = path.join(artifacts, "web-token");
    fs.writeFileSync(tokenFile, "browser-test-token-0123456789abcdef\n", { mode: 0o600 });
    const config = padHostConfig(bin, ['listen = "127.0.0.1:0"', `token_file = "${tokenFile}"`], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${lobby.port} "${lobby.token}" "" "Lobby"`,
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${gate.port} "${gate.token}" "" "Gate"`,
        `sd:AddChannel "Pad1" "CamA" "127.0.0.11" 3514 60006 80 "operator" "${PASSWORD}" "Entrance" 1 "Best" "" ""`,
        'sd:AddChannel "Pad1" "CamB" "127.0.0.12" 0 0 0 "" "" "Car park" 2 "Best" "" ""',
    ], ['listen = "127.0.0.1:0"']);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    const host = start(path.join(bin, "screendeck-host"), ["run", "--config", configFile, "--log-level", "WARN"],
        { SCREENDECK_CONTROL_TOKEN: CONTROL_TOKEN }, /^pad Pad1: (http:\/\/127\.0\.0\.1:\d+\/pad\/Pad1#token=\S+)$/);
    padUrl = (await host.found)[1];
    controlPort = await waitUntil("the control port's line", async () =>
        Number(host.lines.map((l) => l.match(/^control port 127\.0\.0\.1:(\d+)$/)).find(Boolean)?.[1]));
    hostProcess = host.child;
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
    console.log(`chromium ${browser.version()}`);
});

after(async () => {
    await browser?.close();
    // The host stops cleanly on SIGTERM: pages and sockets closed, nothing
    // left for a sanitizer to report.
    const exited = hostProcess && new Promise((resolve) => hostProcess.on("exit", (code, signal) => resolve({ code, signal })));
    programs.stopAll();
    if (exited)
        assert.deepEqual(await exited, { code: 0, signal: null });
});

// A fresh context per test: nothing carries over but the host's state.
async function openPad(t) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    const messages = [];
    page.on("websocket", (ws) => {
        ws.on("framereceived", (f) => messages.push(String(f.payload)));
        ws.on("framesent", (f) => messages.push(String(f.payload)));
    });
    t.after(async () => {
        await page.screenshot({ path: path.join(artifacts, `${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await page.goto(padUrl);
    await page.waitForSelector('body[data-ready="true"]');
    await page.waitForSelector('[data-widget="Pad1.TopBar"][data-style="SD_ActiveInfoBar"]');
    return { page, messages };
}

const widget = (name) => `[data-widget="Pad1.${name}"]`;

// Picks an entry of a pad's list as a person does: open it, click the entry.
async function pick(page, list, index) {
    await page.click(list);
    await page.click(`${list} [data-index="${index}"]`);
}

// How much the page scales the pad's rectangles to fit its room.
async function padScale(page) {
    return Number(await page.getAttribute("body", "data-scale"));
}

// Sends command lines to the host's control port; resolves with its answers.
function control(lines) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(controlPort, "127.0.0.1", () =>
            socket.write([`@open "Ctrl" "${CONTROL_TOKEN}" "" ""`, ...lines].map((l) => `${l}\n`).join("")));
        let data = "";
        socket.on("data", (chunk) => {
            data += chunk;
            const answers = data.split("\n").filter((l) => /^@(ok|error)/.test(l));
            if (answers.length === lines.length + 1) {
                socket.end();
                resolve(answers.slice(1));
            }
        });
        socket.on("error", reject);
    });
}

async function shownDisplays(page) {
    return page.$$eval('[data-kind="DisplayWindow"][data-shown="true"]', (cells) =>
        cells.map((c) => ({ name: c.dataset.widget, box: c.getBoundingClientRect().toJSON() })));
}

describe("pad console", () => {
    test("layout buttons give the station's grid", async (t) => {
        const { page } = await openPad(t);
        await page.click(widget("BtnPt1"));
        await until("one window", async () => (await shownDisplays(page)).length === 1);
        await page.click(widget("BtnPt2"));
        const cells = await until("a 2x2 grid", async () => {
            const shown = await shownDisplays(page);
            return shown.length === 4 && shown;
        });
        assert.deepEqual(cells.map((c) => c.name), [1, 2, 3, 4].map((i) => `Pad1.LayoutD${i}`));
        const xs = new Set(cells.map((c) => Math.round(c.box.x)));
        const ys = new Set(cells.map((c) => Math.round(c.box.y)));
        assert.equal(xs.size, 2);
        assert.equal(ys.size, 2);
        assert.ok(Math.abs(cells[0].box.width - cells[1].box.width) <= 1, "equal columns");
        assert.equal(await page.getAttribute(widget("MonitorPattern"), "data-grid"), "2x2");
        await until("the station at 2x2", async () => (await padSet(stations[0]))?.layoutType === "2x2");
    });

    test("a camera dropped on D3 plays there and D3 becomes active", async (t) => {
        const { page } = await openPad(t);
        await page.click(widget("BtnPt2"));
        await page.dragAndDrop('[data-camera="CamA"]', widget("LayoutD3"));
        await page.waitForSelector(`${widget("LayoutD3")}[data-style="SD_ActiveDisplayWindow"]`);
        assert.equal(await page.getAttribute(widget("LayoutD1"), "data-style"), "SD_DisplayWindow");
        const source = await until("CamA at D3 on the station", async () => {
            const d3 = (await padSet(stations[0]))?.positions?.D3?.source;
            return d3?.address === "127.0.0.11" && d3;
        });
        // The camera's own login (an "Ex" drop), which the page never saw.
        assert.equal(source.userName, "operator");
        assert.equal(source.sourceNo, 1);
    });

    test("a channel given over the control port can be dragged at once", async (t) => {
        const { page } = await openPad(t);
        assert.deepEqual(await control(['sd:AddChannel "Pad1" "CamC" "127.0.0.13" 0 0 0 "" "" "Loading bay" 3 "Best" "" ""']), ["@ok"]);
        await page.waitForSelector('[data-camera="CamC"]');
        await page.click(widget("BtnPt2"));
        await page.dragAndDrop('[data-camera="CamC"]', widget("LayoutD2"));
        await until("CamC at D2 on the station", async () =>
            (await padSet(stations[0]))?.positions?.D2?.source?.address === "127.0.0.13");
    });

    test("the 5-minute backward button seeks the active position", async (t) => {
        const { page } = await openPad(t);
        await page.click(widget("LayoutD3"));
        await page.waitForSelector(`${widget("LayoutD3")}[data-style="SD_ActiveDisplayWindow"]`);
        const before = (await padSet(stations[0]))?.positions?.D3?.lastSeek;
        assert.ok(!(before?.mode === "Backward" && before?.seconds === 300), "no such seek yet");
        await page.click(widget("BtnBkwd5min"));
        await until("a backward seek of 300 s at D3", async () => {
            const seek = (await padSet(stations[0]))?.positions?.D3?.lastSeek;
            return seek?.mode === "Backward" && seek.seconds === 300;
        });
    });

    test("a double click on the top bar folds the pad and unfolds it", async (t) => {
        const { page } = await openPad(t);
        const main = page.locator(widget("Main"));
        const scale = await padScale(page);
        await page.dblclick(widget("TopBar"));
        await until("folded", async () => (await main.boundingBox()).height / scale <= 38);
        await page.screenshot({ path: path.join(artifacts, "pad-folded.png") });
        await page.dblclick(widget("TopBar"));
        await until("unfolded", async () => (await main.boundingBox()).height / scale >= 598);
    });

    test("the display-settings dialog shows, takes a choice and applies it", async (t) => {
        const { page } = await openPad(t);
        await page.click(widget("BtnDSP"));
        const dialog = page.locator(widget("DSPDlg"));
        await page.waitForSelector(`${widget("DSPDlg")}[data-shown="true"]`);
        const [d, m] = [await dialog.boundingBox(), await page.locator(widget("Main")).boundingBox()];
        assert.ok(Math.abs(d.x + d.width / 2 - (m.x + m.width / 2)) <= 2, "centred across");
        assert.ok(Math.abs(d.y + d.height / 2 - (m.y + m.height / 2)) <= 2, "centred down");
        await page.screenshot({ path: path.join(artifacts, "pad-dialog.png") });
        await page.click(widget("DSPDlg.2x2.2"));
        await page.waitForSelector(`${widget("DSPDlg.2x2.2")}[aria-checked="true"]`);
        assert.equal(await page.getAttribute(widget("DSPDlg.2x2.0"), "aria-checked"), "false");
        await page.click(widget("DSPDlg.BtnApply"));
        await page.waitForSelector(`${widget("DSPDlg")}[data-shown="false"]`, { state: "attached" });
        await until("the station holding 2 for 2x2", async () =>
            (await stationState(stations[0])).patternTypeConfig?.["2x2"]?.hik_throw_b_frame === 2);
        await page.click(widget("BtnDSP"));
        await page.waitForSelector(`${widget("DSPDlg.2x2.2")}[aria-checked="true"]`);
        await page.click(widget("DSPDlg.BtnClose"));
        await page.waitForSelector(`${widget("DSPDlg")}[data-shown="false"]`, { state: "attached" });
    });

    test("switching monitors changes the title", async (t) => {
        const { page } = await openPad(t);
        const title = () => page.textContent(`${widget("TopBar")} .title`);
        assert.match(await title(), /Lobby/);
        await pick(page, widget("MonitorList"), 1);
        await until("the Gate title", async () => /Gate/.test(await title()));
        await page.waitForSelector(`${widget("MonitorList")} [data-index="1"][aria-selected="true"]`, { state: "attached" });
        await page.waitForSelector(`${widget("TopBar")}[data-style="SD_ActiveInfoBar"]`);
        await pick(page, widget("MonitorList"), 0);
        await until("the Lobby title", async () => /Lobby/.test(await title()));
    });

    test("two pages on the pad show the same state", async (t) => {
        const first = await openPad(t);
        const second = await openPad(t);
        await first.page.click(widget("BtnPt1"));
        await second.page.waitForSelector(`${widget("MonitorPattern")}[data-grid="1x1"]`, { state: "attached" });
        await second.page.click(widget("BtnPt2"));
        await first.page.waitForSelector(`${widget("MonitorPattern")}[data-grid="2x2"]`, { state: "attached" });
        await second.page.click(widget("LayoutD4"));
        await first.page.waitForSelector(`${widget("LayoutD4")}[data-style="SD_ActiveDisplayWindow"]`);
    });

    test("no login reaches the page or its messages", async (t) => {
        const { page, messages } = await openPad(t);
        await page.dragAndDrop('[data-camera="CamA"]', widget("LayoutD2"));
        await page.waitForSelector(`${widget("LayoutD2")}[data-style="SD_ActiveDisplayWindow"]`);
        await page.click("#raise-alarm");
        await page.waitForSelector("[data-alarm]");
        const html = await page.content();
        for (const secret of [PASSWORD, "operator"]) {
            assert.ok(!html.includes(secret), `${secret} in the page`);
            assert.ok(!messages.some((m) => m.includes(secret)), `${secret} in a message`);
        }
        assert.ok(messages.length > 0);
    });

    test("the top bar shows the station link and its age, as the host's metrics have them", async (t) => {
        const { page } = await openPad(t);
        const link = page.locator("#station-link");
        await page.waitForSelector('#station-link[data-link="up"]');
        assert.match(await link.textContent(), /station linked/);
        const first = Number(await link.getAttribute("data-seconds"));
        await until("the age counting on", async () => Number(await link.getAttribute("data-seconds")) > first);

        const url = new URL(padUrl);
        const response = await fetch(new URL("/metrics", url),
            { headers: { Authorization: `Bearer ${tokenOf(url)}` } });
        assert.equal(response.status, 200);
        const metrics = await response.text();
        assert.match(metrics, /^screendeck_link_up\{pad="Pad1"\} 1$/m);
        const changedAt = Number(metrics.match(/^screendeck_link_last_change_timestamp_seconds\{pad="Pad1"\} (\S+)$/m)[1]);
        const age = Number(await link.getAttribute("data-seconds"));
        assert.ok(Math.abs(Date.now() / 1000 - changedAt - age) <= 2, `page says ${age} s, metrics ${changedAt}`);
    });
});

describe("access", () => {
    function request(target, headers = {}) {
        const url = new URL(padUrl);
        return new Promise((resolve, reject) => {
            const req = http.get({ host: "127.0.0.1", port: url.port, path: target, headers }, (res) => {
                let body = "";
                res.on("data", (c) => { body += c; });
                res.on("end", () => resolve({ status: res.statusCode, body }));
            });
            req.on("upgrade", (res, socket) => { socket.destroy(); resolve({ status: 101, body: "" }); });
            req.on("error", reject);
        });
    }
    const upgrade = (origin) => ({
        Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", Origin: origin,
    });

    test("a wrong token shows nothing: data routes get 403 and no WebSocket opens", async (t) => {
        const context = await browser.newContext();
        t.after(() => context.close());
        const page = await context.newPage();
        const wrong = padUrl.replace(/token=\S+/, "token=wrong");
        // The shell holds no data and is public; everything it asks for is refused.
        assert.equal((await page.goto(wrong)).status(), 200);
        // A locator, not waitForFunction: a predicate polled again is run by
        // eval, which the page's Content Security Policy refuses.
        await page.locator('body[data-link="lost"]').waitFor({ state: "attached" });
        assert.equal(await page.evaluate(() => document.body.dataset.ready), undefined);
        for (const resource of ["/metrics", "/healthz"]) {
            const answer = await request(`${resource}?token=wrong`, { Authorization: "Bearer wrong" });
            assert.equal(answer.status, 403, resource);
            assert.equal(answer.body.trim().split("\n").length, 1, resource);
        }
        for (const resource of ["/pad.js", "/console.css", "/pad/Pad1"])
            assert.equal((await request(resource)).status, 200, resource);
        const opened = await page.evaluate((port) => new Promise((resolve) => {
            const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/pad?pad=Pad1`, ["screendeck", "token.wrong"]);
            ws.onopen = () => resolve(true);
            ws.onerror = () => resolve(false);
        }), new URL(padUrl).port);
        assert.equal(opened, false);
    });

    test("the token stays with its page: not in the address bar, no cookie, nothing to other listeners", async (t) => {
        const token = tokenOf(padUrl);
        const heard = [];
        const other = http.createServer((req, res) => {
            heard.push(JSON.stringify({ url: req.url, headers: req.headers }));
            res.end("other program");
        });
        await new Promise((resolve) => other.listen(0, "127.0.0.1", resolve));
        t.after(() => other.close());
        const { page } = await openPad(t);
        assert.ok(!page.url().includes(token), page.url());
        assert.ok(!page.url().includes("#"), page.url());
        assert.deepEqual(await page.context().cookies(), []);
        // Another program on the same host, visited and fetched from the pad's own page.
        const otherUrl = `http://127.0.0.1:${other.address().port}/probe`;
        await page.evaluate((u) => fetch(u, { mode: "no-cors" }).catch(() => null), otherUrl);
        const visitor = await page.context().newPage();
        await visitor.goto(otherUrl);
        await visitor.close();
        assert.ok(heard.length >= 1);
        for (const request of heard)
            assert.ok(!request.includes(token), request);
    });

    test("a foreign origin is refused", async () => {
        const token = tokenOf(padUrl);
        const own = `http://127.0.0.1:${new URL(padUrl).port}`;
        assert.equal((await request(`/ws/pad?pad=Pad1&token=${token}`, upgrade("http://evil.example"))).status, 403);
        assert.equal((await request(`/ws/pad?pad=Pad1&token=${token}`, upgrade(own))).status, 101);
    });
});

describe("station wall", () => {
    // A station's wall page in a fresh context; its feed's messages kept.
    async function openWall(t, station, tag = station.name) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, locale: "en-GB" });
        const page = await context.newPage();
        const messages = [];
        page.on("websocket", (ws) => ws.on("framereceived", (f) => messages.push(String(f.payload))));
        t.after(async () => {
            await page.screenshot({ path: path.join(artifacts, `wall-${tag}-${t.name.replace(/\W+/g, "-")}.png`) });
            await context.close();
        });
        await page.goto(station.wallUrl);
        await page.waitForSelector('body[data-ready="true"]');
        return { page, messages };
    }
    const set = '[data-set="VidframeMain"]';
    const tile = (position) => `${set} [data-position="${position}"]`;
    const tiles = (page) => page.$$eval(`${set} [data-position]`, (cells) =>
        cells.map((c) => ({ position: c.dataset.position, box: c.getBoundingClientRect().toJSON() })));

    test("the wall shows 2x2 after the pad's 2x2 button", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall } = await openWall(t, stations[0]);
        await pad.click(widget("BtnPt1"));
        await wall.waitForSelector(`${set}[data-layout="1x1"]`);
        assert.deepEqual((await tiles(wall)).map((c) => c.position), ["D1"]);
        await pad.click(widget("BtnPt2"));
        await wall.waitForSelector(`${set}[data-layout="2x2"]`);
        const cells = await tiles(wall);
        assert.deepEqual(cells.map((c) => c.position), ["D1", "D2", "D3", "D4"]);
        // D1 D2 on top, D3 D4 below, all of one size.
        const [d1, d2, d3, d4] = cells.map((c) => c.box);
        assert.ok(d2.x > d1.x && Math.abs(d2.y - d1.y) <= 1, "D2 right of D1");
        assert.ok(d3.y > d1.y && Math.abs(d3.x - d1.x) <= 1, "D3 below D1");
        assert.ok(Math.abs(d4.x - d2.x) <= 1 && Math.abs(d4.y - d3.y) <= 1, "D4 below D2");
        assert.ok(Math.abs(d1.width - d4.width) <= 1 && Math.abs(d1.height - d4.height) <= 1, "equal tiles");
    });

    test("a camera dropped on D3 shows at D3", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall } = await openWall(t, stations[0]);
        await pad.click(widget("BtnPt2"));
        await pad.dragAndDrop('[data-camera="CamB"]', widget("LayoutD3"));
        await wall.waitForSelector(`${tile("D3")}[data-address="127.0.0.12"]`);
        assert.equal(await wall.getAttribute(tile("D3"), "data-play"), "", "a new source plays live");
        assert.equal(await wall.getAttribute(tile("D3"), "data-seek"), "", "a new source has no seek");
        assert.match(await wall.textContent(tile("D3")), /127\.0\.0\.12/);
    });

    test("the 5-minute backward seek and an absolute seek show at the active position", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall } = await openWall(t, stations[0]);
        await pad.click(widget("BtnPt2"));
        await pad.click(widget("LayoutD4"));
        await pad.waitForSelector(`${widget("LayoutD4")}[data-style="SD_ActiveDisplayWindow"]`);
        await pad.click(widget("BtnBkwd5min"));
        await wall.waitForSelector(`${tile("D4")}[data-seek="Backward 300"]`);
        assert.match(await wall.textContent(`${tile("D4")} .tile-seek`), /5:00 back/);
        // Picked in the host's time zone, shown in the browser's: the same one here.
        await pad.fill(widget("SeekDate"), "2026-12-24");
        await pad.fill(widget("SeekTime"), "21:30:15");
        await pad.click(widget("BtnSeek"));
        await wall.waitForSelector(`${tile("D4")}[data-seek^="Absolute "]`);
        assert.match(await wall.textContent(`${tile("D4")} .tile-seek`), /24 Dec 2026, 21:30:15/);
    });

    test("the dialog's setting held by the station shows", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall } = await openWall(t, stations[0]);
        await pad.click(widget("BtnDSP"));
        await pad.waitForSelector(`${widget("DSPDlg")}[data-shown="true"]`);
        await pad.click(widget("DSPDlg.3x3.1"));
        await pad.click(widget("DSPDlg.BtnApply"));
        await wall.waitForSelector('[data-setting="3x3.hik_throw_b_frame"][data-value="1"]');
    });

    test("switching monitors changes the wall that follows", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: lobby } = await openWall(t, stations[0]);
        const { page: gate } = await openWall(t, stations[1]);
        const followed = (wall) => wall.$$eval("#pads [data-pad]", (pads) => pads.length);
        await until("the pad on the Lobby wall", async () => (await followed(lobby)) === 1 && (await followed(gate)) === 0);
        await pick(pad, widget("MonitorList"), 1);
        await until("the pad on the Gate wall", async () => (await followed(lobby)) === 0 && (await followed(gate)) === 1);
        await pad.waitForSelector(`${widget("TopBar")}[data-style="SD_ActiveInfoBar"]`);
        await pad.click(widget("BtnPt1"));
        await gate.waitForSelector(`${set}[data-layout="1x1"]`);
        assert.equal(await lobby.getAttribute(set, "data-layout"), "2x2", "the wall left behind stays");
        await gate.screenshot({ path: path.join(artifacts, "wall-gate-followed.png") });
        await pick(pad, widget("MonitorList"), 0);
        await until("the pad back on the Lobby wall", async () => (await followed(lobby)) === 1);
    });

    test("the wall shows each linked pad's share of the station's command counts", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall } = await openWall(t, stations[0]);
        const url = new URL(stations[0].wallUrl);
        const applied = async () => {
            const response = await fetch(new URL("/metrics", url),
                { headers: { Authorization: `Bearer ${tokenOf(url)}` } });
            return Number((await response.text()).match(/^vidframe_commands_applied_total (\S+)$/m)[1]);
        };
        const shown = async () => Number(await wall.getAttribute("#pads [data-pad]", "data-applied"));
        await wall.waitForSelector("#pads [data-pad] .pad-state");
        assert.match(await wall.textContent("#pads [data-pad] .pad-state"), /linked since .* applied/);
        const [metricBefore, shownBefore] = [await applied(), await shown()];
        await pad.click(widget("BtnPt3"));
        await wall.waitForSelector(`${set}[data-layout="3x3"]`);
        // The pad's count on the page moves with the station's counter.
        await until("the page and the metrics agreeing", async () => {
            const [metric, count] = [await applied(), await shown()];
            return count > shownBefore && metric - metricBefore === count - shownBefore;
        });
    });

    test("no login reaches the wall or its feed", async (t) => {
        const { page: pad } = await openPad(t);
        const { page: wall, messages } = await openWall(t, stations[0]);
        await pad.dragAndDrop('[data-camera="CamA"]', widget("LayoutD1"));
        await wall.waitForSelector(`${tile("D1")}[data-address="127.0.0.11"]`);
        const html = await wall.content();
        for (const secret of [PASSWORD, "operator"]) {
            assert.ok(!html.includes(secret), `${secret} in the page`);
            assert.ok(!messages.some((m) => m.includes(secret)), `${secret} in a message`);
        }
        assert.ok(messages.length > 0);
    });

    test("a wrong token gets 403 on the snapshot and no feed", async (t) => {
        const context = await browser.newContext();
        t.after(() => context.close());
        const page = await context.newPage();
        const wallUrl = new URL(stations[0].wallUrl);
        for (const resource of ["/wall/state", "/metrics"]) {
            const response = await page.goto(`${wallUrl.origin}${resource}?token=wrong`);
            assert.equal(response.status(), 403, resource);
            assert.equal((await response.text()).trim().split("\n").length, 1, resource);
        }
        const opened = await page.evaluate((origin) => new Promise((resolve) => {
            const ws = new WebSocket(`${origin.replace("http", "ws")}/wall/feed`, ["screendeck", "token.wrong"]);
            ws.onopen = () => resolve(true);
            ws.onerror = () => resolve(false);
        }), wallUrl.origin);
        assert.equal(opened, false);
    });
});
