// A control room across machines: an operator's desk, a host and two
// stations (each with its cameras on its own loopback), each a network
// namespace of its own on a bridge this test makes. People log in at the
// desk's browser, which reaches the host's console and the walls over HTTPS
// only; the host reaches the stations' pins over TLS only, checking each
// station's certificate; a capture of the bridge shows that no token,
// password or session cookie crossed it in clear, and the host's audit trail
// names who did what. Skipped, saying why, where namespaces cannot be made
// (they need root).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, until } from "./programs.mjs";
import { SiteNetwork, siteUnavailable } from "./site-network.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.join(process.env.SD_ARTIFACTS ?? "browser-artifacts", "site");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const unavailable = siteUnavailable();

// Addresses that exist only inside this test's namespaces.
const MACHINES = { desk: "10.231.7.10", host: "10.231.7.2", wall1: "10.231.7.3", wall2: "10.231.7.4" };
const PIN_PORT = 7001;
const WALL_PORT = 9181;
const CONSOLE_PORT = 9180;
const SPARE_PIN_PORT = 7002;
const SPARE_WALL_PORT = 9182;
// Secrets that must never cross the bridge in clear.
const SECRETS = {
    lobbyToken: "site-lobby-token-5f2c9e0a71b3d48e",
    yardToken: "site-yard-token-0c8d3b6f2a9e1475",
    spareToken: "site-spare-token-9d2e4c71b08a35f6",
    consoleToken: "site-console-token-8e41d7a09bc3f625",
    kioskToken: "site-kiosk-token-3a7f0e92c15db864",
    cameraPassword: "site-camera-password-71c0",
    alicePassword: "alice-at-the-desk-4b7d",
    bobPassword: "bob-watches-only-93e1",
};
// Session cookies the browser was given, checked against the capture too.
const cookies = [];

let site;
let programs;
let browser;
let consoleUrl;
let hostLog;
let users;
let auditFile;
const walls = {};

// DIR/NAME.crt and DIR/NAME.key for a machine, as an administrator makes them.
function certificate(dir, name) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const out = execFileSync(path.join(bin, "screendeck-host"), ["tls-init", "--name", name, "--out", dir],
        { encoding: "utf8" });
    const pem = fs.readFileSync(path.join(dir, `${name}.crt`), "utf8");
    return {
        crt: path.join(dir, `${name}.crt`),
        key: path.join(dir, `${name}.key`),
        fingerprint: out.match(/^sha256 (\S+)$/m)[1],
        // What chromium pins a certificate by: the SHA-256 of its public key.
        spki: crypto.createHash("sha256")
            .update(new crypto.X509Certificate(pem).publicKey.export({ type: "spki", format: "der" }))
            .digest("base64"),
    };
}

function start(machine, program, args, env, pattern) {
    const { program: ip, args: all } = site.on(machine, path.join(bin, program), args);
    return programs.start(ip, all, env, pattern, `${machine}-${program}`);
}

async function startCameras(machine, name) {
    const cameras = path.join(artifacts, `${machine}-cameras.toml`);
    fs.writeFileSync(cameras, `[[camera]]
label = "${name} door"
address = "127.0.0.11"
live_port = 3514
playback_port = 3514
source = 1
user = "viewer"
password = "${SECRETS.cameraPassword}"
width = 320
height = 180
`);
    await start(machine, "screendeck-cameras", [cameras], {}, /ready/).found;
}

// A station on a machine's address: pins and its wall page over TLS only.
async function startWall(machine, name, token, cert, pinPort = PIN_PORT, wallPort = WALL_PORT) {
    const address = site.address(machine);
    const wall = start(machine, "vidframe-station", [
        "--listen", `${address}:${pinPort}`, "--tls-certificate", cert.crt, "--tls-key", cert.key,
        "--name", name, "--video", "--camera-networks", "127.0.0.0/8",
        "--web", `${address}:${wallPort}`, "--web-tls-certificate", cert.crt, "--web-tls-key", cert.key,
        "--users", users, "--log-level", "INFO",
    ], { VIDFRAME_STATION_TOKEN: token, VIDFRAME_STATION_WEB_TOKEN: SECRETS.kioskToken },
    new RegExp(`^wall ${name}: (https://\\S+)$`));
    const url = (await wall.found)[1];
    assert.ok(!url.includes("#token="), "with accounts a wall's address holds no token");
    return { name, url, log: () => programs.logOf(wall.child) };
}

before(async () => {
    if (unavailable)
        return;
    fs.rmSync(artifacts, { recursive: true, force: true });
    programs = new Programs(artifacts);
    site = new SiteNetwork(MACHINES);
    await site.startCapture(path.join(artifacts, "bridge.pcap"));
    const certs = path.join(artifacts, "certs");
    const hostCert = certificate(certs, MACHINES.host);
    const wallCerts = { wall1: certificate(certs, MACHINES.wall1), wall2: certificate(certs, MACHINES.wall2) };
    users = path.join(artifacts, "users.toml");
    const host = path.join(bin, "screendeck-host");
    execFileSync(host, ["user", "add", "alice", "--role", "operator", "--pads", "Desk1", "--walls", "Lobby,Yard",
        "--users", users], { input: `${SECRETS.alicePassword}\n` });
    execFileSync(host, ["user", "add", "bob", "--role", "viewer", "--pads", "Desk1", "--walls", "Lobby,Yard",
        "--users", users], { input: `${SECRETS.bobPassword}\n` });
    await startCameras("wall1", "Lobby");
    await startCameras("wall2", "Yard");
    walls.lobby = await startWall("wall1", "Lobby", SECRETS.lobbyToken, wallCerts.wall1);
    walls.yard = await startWall("wall2", "Yard", SECRETS.yardToken, wallCerts.wall2);
    // A second station on the yard's machine with a pair of its own, which
    // the host is told to know by the lobby's fingerprint: never trusted.
    const spareCert = certificate(path.join(certs, "spare"), MACHINES.wall2);
    walls.spare = await startWall("wall2", "Spare", SECRETS.spareToken, spareCert, SPARE_PIN_PORT, SPARE_WALL_PORT);

    auditFile = path.join(artifacts, "audit.log");
    const tokenFile = path.join(artifacts, "console-token");
    fs.writeFileSync(tokenFile, `${SECRETS.consoleToken}\n`, { mode: 0o600 });
    const config = padHostConfig(bin, [
        `listen = "${MACHINES.host}:${CONSOLE_PORT}"`, `token_file = "${tokenFile}"`, `users = "${users}"`,
        `tls_certificate = "${hostCert.crt}"`, `tls_key = "${hostCert.key}"`,
    ], [
        'sd:AddScreenDeckWindow "Desk1" 0 0 800 600 "" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Desk1" "${MACHINES.wall1}" ${PIN_PORT} "${SECRETS.lobbyToken}" "" "Lobby"`,
        `sd:AddMonitorInfo "Desk1" "${MACHINES.wall2}" ${PIN_PORT} "${SECRETS.yardToken}" "" "Yard"`,
        `sd:AddMonitorInfo "Desk1" "${MACHINES.wall2}" ${SPARE_PIN_PORT} "${SECRETS.spareToken}" "" "Spare"`,
        `sd:AddChannel "Desk1" "CamA" "127.0.0.11" 3514 3514 80 "viewer" "${SECRETS.cameraPassword}" "Door" 1 "Best" "" ""`,
    ]) + `
[audit]
file = "${auditFile}"

# How the host knows each station: by a CA file (here the station's own
# certificate), or by its certificate's fingerprint.
[[station]]
address = "${MACHINES.wall1}:${PIN_PORT}"
ca = "${wallCerts.wall1.crt}"
[[station]]
address = "${MACHINES.wall2}:${PIN_PORT}"
fingerprint = "sha256 ${wallCerts.wall2.fingerprint}"
[[station]]
address = "${MACHINES.wall2}:${SPARE_PIN_PORT}"
fingerprint = "sha256 ${wallCerts.wall1.fingerprint}"
`;
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config, { mode: 0o600 });
    const started = start("host", "screendeck-host", ["run", "--config", configFile, "--log-level", "WARN"], {},
        /^pad Desk1: (https:\/\/\S+)$/);
    consoleUrl = (await started.found)[1];
    hostLog = () => programs.logOf(started.child);

    // The desk's browser, in the desk's namespace, trusts the site's
    // certificates by their keys and nothing else.
    const pins = [hostCert.spki, wallCerts.wall1.spki, wallCerts.wall2.spki].join(",");
    browser = await chromium.launch({
        executablePath: site.wrapper("desk", executablePath, path.join(artifacts, "desk-chromium")),
        args: ["--no-sandbox", `--ignore-certificate-errors-spki-list=${pins}`],
    });
});

after(async () => {
    await browser?.close();
    programs?.stopAll();
    // The programs end before their namespaces go.
    await new Promise((r) => setTimeout(r, 500));
    site?.remove();
});

// A browser of its own (no cookie yet) at url, sent to the form and logged
// in as user when given.
async function openPage(t, url, name, user) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    t.after(async () => {
        cookies.push(...(await context.cookies()).map((c) => c.value));
        await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
        await context.close();
    });
    await page.goto(url);
    if (user) {
        await page.waitForSelector("form[data-login]");
        await logIn(page, user, SECRETS[`${user}Password`]);
    }
    return page;
}

async function logIn(page, user, password) {
    await page.fill('form[data-login] input[name="user"]', user);
    await page.fill('form[data-login] input[name="password"]', password);
    await page.click('form[data-login] button[type="submit"]');
}

const auditLines = () => fs.readFileSync(auditFile, "utf8").trim().split("\n").map((line) => JSON.parse(line));

const widget = (name) => `[data-widget="Desk1.${name}"]`;
const wallSet = '[data-set="VidframeMain"]';

async function pick(page, list, index) {
    await page.click(list);
    await page.click(`${list} [data-index="${index}"]`);
}

describe("a control room across machines", { skip: unavailable || false }, () => {
    test("a wrong password is refused on the form", async (t) => {
        const page = await openPage(t, consoleUrl, "desk-wrong-password");
        await page.waitForSelector("form[data-login]");
        await logIn(page, "alice", "not-alices-password");
        await page.waitForSelector("[data-login-error]");
        assert.equal(await page.$('[data-widget="Desk1.TopBar"]'), null);
    });

    test("an operator at the desk logs in and drives both walls over HTTPS and TLS pins", async (t) => {
        const pad = await openPage(t, consoleUrl, "desk-pad", "alice");
        await pad.waitForSelector('body[data-ready="true"]');
        await pad.waitForSelector('#station-link[data-station="up"]');
        // The lobby's wall as alice sees it after logging in there; the
        // yard's on a kiosk screen, by the wall's own token.
        const lobby = await openPage(t, walls.lobby.url, "lobby-wall", "alice");
        const yard = await openPage(t, `${new URL("/wall/?kiosk", walls.yard.url)}#token=${SECRETS.kioskToken}`,
            "yard-wall");
        await pad.bringToFront();
        await pad.click(widget("BtnPt2"));
        await lobby.waitForSelector(`${wallSet}[data-layout="2x2"]`, { state: "attached" });
        // The keyboard's drag: the camera, then the display window. The
        // station plays it from its own network, with the login the pad sent.
        await pad.focus('[data-camera="CamA"]');
        await pad.keyboard.press("Enter");
        await pad.focus(widget("LayoutD1"));
        await pad.keyboard.press("Enter");
        await lobby.waitForSelector(`${wallSet} .tile[data-position="D1"][data-stream="playing"]`,
            { timeout: 20000 });
        await pick(pad, widget("MonitorList"), 1);
        await pad.waitForSelector('#station-link[data-station="up"]');
        await pad.click(widget("BtnPt3"));
        await yard.waitForSelector(`${wallSet}[data-layout="3x3"]`, { state: "attached" });
        assert.equal(await lobby.getAttribute(wallSet, "data-layout"), "2x2", "the other wall kept its layout");
    });

    test("a viewer sees the pad read-only and the host refuses its click", async (t) => {
        const pad = await openPage(t, consoleUrl, "desk-viewer", "bob");
        await pad.waitForSelector('body[data-ready="true"]');
        assert.equal(await pad.getAttribute("body", "data-readonly"), "true");
        const lobby = await openPage(t, walls.lobby.url, "lobby-wall-viewer", "bob");
        await lobby.waitForSelector(`${wallSet}[data-layout]`, { state: "attached" });
        const before = await lobby.getAttribute(wallSet, "data-layout");
        await pad.bringToFront();
        await pad.click(widget(before === "1x1" ? "BtnPt2" : "BtnPt1"));
        await pad.waitForSelector("#notice:not([hidden])");
        assert.match(await pad.textContent("#notice"), /read-only/);
        await new Promise((r) => setTimeout(r, 500));
        assert.equal(await lobby.getAttribute(wallSet, "data-layout"), before, "the wall kept its layout");
    });

    test("a station whose certificate is not the one pinned gets no link and never the token", async (t) => {
        const pad = await openPage(t, consoleUrl, "desk-pad-spare", "alice");
        await pad.waitForSelector('body[data-ready="true"]');
        await pick(pad, widget("MonitorList"), 2);
        await until("the host's refusal", () =>
            hostLog().includes(`${MACHINES.wall2}:${SPARE_PIN_PORT}`) && hostLog().includes("is not the one pinned"));
        await until("the pad showing no link", async () =>
            (await pad.getAttribute("#station-link", "data-station")) !== "up");
        assert.doesNotMatch(walls.spare.log(), /linked|@open/, "the spare station saw no pin");
    });

    test("the console answers nothing in clear", async () => {
        const plain = site.on("desk", "curl", ["-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
            `http://${MACHINES.host}:${CONSOLE_PORT}/pad/Desk1`]);
        let code;
        try {
            code = execFileSync(plain.program, plain.args, { encoding: "utf8" });
        } catch (e) {
            code = e.stdout;
        }
        assert.notEqual(code, "200", "a page over plain HTTP");
    });

    test("nothing secret crossed the bridge in clear, nor reached the audit trail", async () => {
        const capture = await site.stopCapture();
        assert.ok(capture.length > 10000, `the capture holds the session (${capture.length} bytes)`);
        assert.ok(cookies.length >= 3, "the sessions' cookies are known");
        const audit = fs.readFileSync(auditFile);
        for (const [what, secret] of [...Object.entries(SECRETS), ...cookies.map((c) => ["a session cookie", c])]) {
            assert.equal(capture.indexOf(secret), -1, `${what} in clear on the bridge`);
            assert.equal(audit.indexOf(secret), -1, `${what} in the audit trail`);
        }
    });

    test("the audit trail names who did what, from where", () => {
        const lines = auditLines();
        const has = (want) => lines.some((line) => Object.entries(want).every(([k, v]) => line[k] === v));
        const desk = MACHINES.desk;
        assert.ok(has({ user: "alice", action: "login failed", address: desk }), "the wrong password");
        assert.ok(has({ user: "alice", action: "login", address: desk }));
        assert.ok(has({ user: "alice", action: "click", pad: "Desk1", address: desk }), "alice's layout click");
        assert.ok(has({ user: "alice", action: "drop", pad: "Desk1" }), "alice's camera drop");
        assert.ok(has({ user: "bob", action: "click refused", pad: "Desk1" }), "bob's refused click");
    });
});

// Shows in the test's output why it did not run.
if (unavailable)
    test(`a control room across machines (skipped: ${unavailable})`, { skip: unavailable }, () => {});
