// A station's wall page in headless chromium, measured: frames each of the
// sixteen tiles presents a second (the growth of requestVideoFrameCallback's
// presentedFrames count, not the callbacks: one runs per rendering of the
// page, which may see two pictures), the age of each
// picture at its presentation (from the capture time in its strip), and the
// CPU of chromium's processes per tile. Prints
//   wall fps per tile at 16 tiles: X.XX   (the mean; the slowest tile beside)
//   glass to glass latency p95 ms: X.XX
//   wall page cpu per tile %: X.XX
//   node bench/wall_video.mjs WALL_URL [SECONDS]
import fs from "node:fs";
import { createRequire } from "node:module";
import { presentedFrames } from "../tests/browser/wall-media.mjs";

const require = createRequire(new URL("../tests/browser/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const [url, secondsText = "10"] = process.argv.slice(2);
const seconds = Number(secondsText);
const TILES = 16;
const positions = Array.from({ length: TILES }, (_, i) => `D${i + 1}`);
const prefix = '.set[data-set="VidframeMain"] .tile[data-position="';

// CPU ticks of every process below root (chromium's, below this script).
function treeTicks(root) {
    const parents = new Map();
    const ticks = new Map();
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry))
            continue;
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
            const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            parents.set(Number(entry), Number(fields[1]));
            ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
        } catch {
            // gone while read
        }
    }
    let total = 0;
    for (const [pid, value] of ticks) {
        for (let p = parents.get(pid) ?? 0; p > 1; p = parents.get(p) ?? 0) {
            if (p === root) {
                total += value;
                break;
            }
        }
    }
    return total;
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
    await page.goto(url);
    await page.bringToFront();
    await page.waitForSelector('body[data-ready="true"]');
    const deadline = Date.now() + 20000;
    for (;;) {
        const frames = (await presentedFrames(page, prefix, positions, 500)).map((tile) => tile.frames);
        if (frames.every((n) => n >= 1))
            break;
        if (Date.now() > deadline)
            throw new Error(`not every tile presents pictures: ${frames.join(" ")}`);
    }
    const root = process.pid;
    const hz = 100; // USER_HZ on Linux
    const before = treeTicks(root);
    const start = performance.now();
    const tiles = await presentedFrames(page, prefix, positions, seconds * 1000, { ageEvery: 10 });
    const elapsed = (performance.now() - start) / 1000;
    const cpu = (treeTicks(root) - before) / hz / elapsed * 100 / TILES;
    const fps = tiles.map((tile) => tile.shown / seconds);
    const callbacks = tiles.reduce((sum, tile) => sum + tile.frames, 0) / seconds / TILES;
    const ages = tiles.flatMap((tile) => tile.ages).sort((a, b) => a - b);
    const p95 = ages[Math.min(ages.length - 1, Math.floor(ages.length * 0.95))] ?? NaN;
    console.error(`wall: slowest tile ${Math.min(...fps).toFixed(2)} fps, ${ages.length} pictures, median age ${ages[Math.floor(ages.length / 2)]} ms, ${callbacks.toFixed(2)} frame callbacks a second per tile`);
    console.log(`wall fps per tile at 16 tiles: ${(fps.reduce((a, b) => a + b, 0) / TILES).toFixed(2)}`);
    console.log(`glass to glass latency p95 ms: ${p95.toFixed(2)}`);
    console.log(`wall page cpu per tile %: ${cpu.toFixed(2)}`);
} finally {
    await browser.close();
}
