// What the browser tests share: starting the real programs (their logs kept
// among the test's artifacts), a station's @state, the host configuration of
// a pad console, and waiting on a condition within a bound.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import readline from "node:readline";

export const TIMEOUT = 10000;

// The programs one test file starts; stopAll ends them.
export class Programs {
    constructor(artifacts) {
        this.artifacts = artifacts;
        this.children = [];
        this.logs = new Map();
        fs.mkdirSync(artifacts, { recursive: true });
    }

    // Starts a program; found resolves with the first stdout line matching
    // pattern, lines holds every line so far. Its log is named after name.
    start(program, args, env, pattern, name = path.basename(program)) {
        const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
        this.children.push(child);
        const logFile = path.join(this.artifacts, `${name}-${this.children.length}.log`);
        this.logs.set(child, logFile);
        const log = fs.createWriteStream(logFile);
        child.stderr.pipe(log);
        const lines = [];
        const found = new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`${program}: no line ${pattern}`)), TIMEOUT);
            readline.createInterface({ input: child.stdout }).on("line", (line) => {
                lines.push(line);
                log.write(`stdout: ${line}\n`);
                const match = line.match(pattern);
                if (match) {
                    clearTimeout(timer);
                    resolve(match);
                }
            });
            child.on("exit", (code) => reject(new Error(`${program} exited with ${code}`)));
        });
        return { child, found, lines };
    }

    // What a child has logged so far.
    logOf(child) {
        return fs.readFileSync(this.logs.get(child), "utf8");
    }

    stopAll() {
        for (const child of this.children)
            child.kill("SIGTERM");
    }
}

// The whole state of a station, as its @state line gives it.
export function stationState({ port, token }) {
    return new Promise((resolve, reject) => {
        const socket = net.connect(port, "127.0.0.1", () => socket.write(`@state "${token}"\n`));
        let data = "";
        socket.on("data", (chunk) => { data += chunk; });
        socket.on("end", () => {
            try { resolve(JSON.parse(data.split("\n")[0])); } catch (e) { reject(e); }
        });
        socket.on("error", reject);
    });
}

// Polls probe until it gives something truthy, and returns that; fails with
// what and the last answer (and what context() adds) after timeout.
export async function until(what, probe, { timeout = TIMEOUT, context = async () => "" } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    while (Date.now() < deadline) {
        last = await probe();
        if (last)
            return last;
        await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail(`timed out waiting for ${what}; last: ${JSON.stringify(last)}${await context()}`);
}

// A host that serves pad "Pad1" in the browser: the standard host, as the
// program prints it, with the web widget service; web holds the [web]
// section's lines, startup the startup script's, control more lines of its
// [control] section.
export function padHostConfig(bin, web, startup, control = []) {
    const standard = execFileSync(path.join(bin, "screendeck-host"), ["config"], { encoding: "utf8" });
    const headless = 'class = "HeadlessWidgets"';
    assert.ok(standard.includes(headless), "the standard host has a headless widget service");
    return `${standard.replace(headless, 'class = "WebWidgets"')}startup = [
${startup.map((line) => `  '${line}',`).join("\n")}
]
${control.join("\n")}
[web]
${web.join("\n")}
`;
}
