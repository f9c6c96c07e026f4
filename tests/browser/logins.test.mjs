// Operator logins on the pad console, in Chromium over HTTPS: a wrong
// password refused on the form, an operator driving the pad after logging
// in and logging out again, and a viewer whose page is read-only and whose
// click the host refuses, the station's layout unchanged.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { padHostConfig, Programs, stationState, until } from "./programs.mjs";

const bin = process.env.SD_BIN_DIR;
const artifacts = path.resolve(process.env.SD_ARTIFACTS ?? "browser-artifacts", "logins");
const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const host = path.join(bin, "screendeck-host");
const programs = new Programs(artifacts);
const PASSWORDS = { olga: "olga-pass-0123", vic: "vic-pass-4567" };
let station;
let padUrl;
let browser;

const widget = (name) => `[data-widget="Pad1.${name}"]`;
const padLayout = async () => (await stationState(station)).patternSets?.VidframeMain?.layoutType;

before(async () => {
    // Made afresh each run.
    fs.rmSync(artifacts, { recursive: true, force: true });
    fs.mkdirSync(artifacts, { recursive: true });
    const users = path.join(artifacts, "users.toml");
    execFileSync(host, ["user", "add", "olga", "--role", "operator", "--pads", "Pad1", "--users", users], { input: `${PASSWORDS.olga}\n` });
    execFileSync(host, ["user", "add", "vic", "--role", "viewer", "--pads", "Pad1", "--walls", "Lobby", "--users", users], { input: `${PASSWORDS.vic}\n` });
    execFileSync(host, ["tls-init", "--name", "127.0.0.1", "--out", artifacts]);

    const s = programs.start(path.join(bin, "vidframe-station"), ["--listen", "127.0.0.1:0", "--name", "Lobby", "--log-level", "WARN"],
        { VIDFRAME_STATION_TOKEN: "lobby-token" }, /^listening 127\.0\.0\.1:(\d+)$/);
    station = { port: Number((await s.found)[1]), token: "lobby-token" };
    const config = padHostConfig(bin, [
        'listen = "127.0.0.1:0"',
        `users = "${users}"`,
        `tls_certificate = "${path.join(artifacts, "127.0.0.1.crt")}"`,
        `tls_key = "${path.join(artifacts, "127.0.0.1.key")}"`,
    ], [
        'sd:AddScreenDeckWindow "Pad1" 0 0 800 600 "t" ":layout1x1::layout2x2::layout3x3::layout4x4::use_play_panel:"',
        `sd:AddMonitorInfo "Pad1" "127.0.0.1" ${station.port} "${station.token}" "" "Lobby"`,
    ]);
    const configFile = path.join(artifacts, "host.toml");
    fs.writeFileSync(configFile, config);
    // With accounts the printed address holds no token: a person logs in.
    const h = programs.start(host, ["run", "--config", configFile, "--log-level", "WARN"], {},
        /^pad Pad1: (https:\/\/127\.0\.0\.1:\d+\/pad\/Pad1)$/);
    padUrl = (await h.found)[1];
    browser = await chromium.launch({ executablePath, args: ["--no-sandbox"] });
});

after(async () => {
    await browser?.close();
    programs.stopAll();
});

// A fresh browser (no cookie) at the pad's address, which sends it to the form.
async function atLogin(t) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, ignoreHTTPSErrors: true });
    const page = await context.newPage();
    t.after(async () => {
        await page.screenshot({ path: path.join(artifacts, `${t.name.replace(/\W+/g, "-")}.png`) });
        await context.close();
    });
    await page.goto(padUrl);
    await page.waitForSelector("form[data-login]");
    assert.match(page.url(), /\/login\?next=\/pad\/Pad1$/);
    await page.bringToFront();
    return page;
}

async function logIn(page, user, password) {
    await page.fill('form[data-login] input[name="user"]', user);
    await page.fill('form[data-login] input[name="password"]', password);
    await page.click('form[data-login] button[type="submit"]');
}

describe("logins", () => {
    test("a wrong password is refused on the form", async (t) => {
        const page = await atLogin(t);
        await logIn(page, "olga", "not-her-password");
        await page.waitForSelector("[data-login-error]");
        assert.equal(await page.textContent("[data-login-error]"), "Wrong name or password.");
        assert.equal(await page.$('[data-widget="Pad1.TopBar"]'), null);
    });

    test("an operator drives the pad, then logs out", async (t) => {
        const page = await atLogin(t);
        await logIn(page, "olga", PASSWORDS.olga);
        await page.waitForSelector('body[data-ready="true"]');
        assert.equal(await page.getAttribute("body", "data-readonly"), "false");
        await page.waitForSelector("[data-logout]");
        assert.match(await page.textContent("#session-user"), /olga \(operator\)/);
        await page.click(widget("BtnPt1"));
        await until("the station at 1x1", async () => (await padLayout()) === "1x1");
        await page.click(widget("BtnPt2"));
        await until("the station at 2x2", async () => (await padLayout()) === "2x2");
        await page.screenshot({ path: path.join(artifacts, "operator-2x2.png") });

        await page.click("[data-logout]");
        await page.waitForSelector("form[data-login]");
        // The session is over: the pad sends the browser back to the form.
        await page.goto(padUrl);
        await page.waitForSelector("form[data-login]");
    });

    test("a viewer's page is read-only and the host refuses its click", async (t) => {
        const page = await atLogin(t);
        await logIn(page, "vic", PASSWORDS.vic);
        await page.waitForSelector('body[data-ready="true"]');
        assert.equal(await page.getAttribute("body", "data-readonly"), "true");
        const before = await padLayout();
        await page.click(widget(before === "2x2" ? "BtnPt1" : "BtnPt2"));
        await page.waitForSelector("#notice:not([hidden])");
        assert.match(await page.textContent("#notice"), /read-only/);
        await page.screenshot({ path: path.join(artifacts, "viewer-refused.png") });
        assert.equal(await padLayout(), before);
    });
});
