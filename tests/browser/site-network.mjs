// Separate machines on one: a network namespace per machine, joined by a
// bridge made here, with addresses that exist only inside them (no route out,
// nothing on the bridge itself), and a capture of everything that crosses it.
// Needs root and iproute2; tcpdump for the capture. Everything made is
// removed by remove(), also after a failure half-way.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";

const run = (args) => execFileSync("ip", args, { stdio: ["ignore", "ignore", "pipe"] });

// Why this machine cannot make the site, or "" when it can.
export function siteUnavailable() {
    if (process.getuid?.() !== 0)
        return "network namespaces need root";
    for (const tool of ["ip", "tcpdump"]) {
        try {
            execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
        } catch {
            return `${tool} is not installed`;
        }
    }
    const probe = `sdprobe${process.pid}`;
    try {
        run(["netns", "add", probe]);
        run(["netns", "del", probe]);
    } catch (e) {
        return `network namespaces cannot be made here: ${String(e.stderr ?? e).trim()}`;
    }
    return "";
}

export class SiteNetwork {
    // machines: { name: address } on one /24 of the private range.
    constructor(machines, prefix = 24) {
        // Names unique to this run, so that parallel runs never meet; an
        // interface name holds at most 15 bytes.
        const tag = String(process.pid % 100000);
        this.bridge = `sdbr${tag}`;
        this.machines = {};
        this.made = { namespaces: [], links: [] };
        run(["link", "add", this.bridge, "type", "bridge"]);
        this.made.links.push(this.bridge);
        run(["link", "set", this.bridge, "up"]);
        let n = 0;
        for (const [name, address] of Object.entries(machines)) {
            const ns = `sd${tag}-${name}`;
            const veth = `sdv${tag}${n++}`;
            run(["netns", "add", ns]);
            this.made.namespaces.push(ns);
            run(["link", "add", veth, "type", "veth", "peer", "name", "eth0", "netns", ns]);
            this.made.links.push(veth);
            run(["link", "set", veth, "master", this.bridge, "up"]);
            run(["-n", ns, "addr", "add", `${address}/${prefix}`, "dev", "eth0"]);
            run(["-n", ns, "link", "set", "eth0", "up"]);
            run(["-n", ns, "link", "set", "lo", "up"]);
            this.machines[name] = { ns, address };
        }
    }

    // The command line that runs program on a machine.
    on(machine, program, args = []) {
        return { program: "ip", args: ["netns", "exec", this.machines[machine].ns, program, ...args] };
    }

    address(machine) { return this.machines[machine].address; }

    // A script that starts program inside the machine, for tools that take
    // an executable's path (a browser driver).
    wrapper(machine, program, file) {
        fs.writeFileSync(file, `#!/bin/sh\nexec ip netns exec ${this.machines[machine].ns} ${program} "$@"\n`, { mode: 0o755 });
        return file;
    }

    // Captures every frame on the bridge into file until stopCapture().
    async startCapture(file) {
        this.capture = spawn("tcpdump", ["-i", this.bridge, "-U", "-s", "0", "-w", file],
            { stdio: ["ignore", "ignore", "pipe"] });
        // tcpdump says "listening on" once frames are being taken.
        await new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error("tcpdump did not start")), 10000);
            this.capture.stderr.on("data", (chunk) => {
                if (String(chunk).includes("listening on")) {
                    clearTimeout(timer);
                    resolve();
                }
            });
            this.capture.on("exit", (code) => reject(new Error(`tcpdump exited with ${code}`)));
        });
        this.captureFile = file;
    }

    // Ends the capture and gives what it holds.
    async stopCapture() {
        if (!this.capture)
            return Buffer.alloc(0);
        const exited = new Promise((resolve) => this.capture.on("exit", resolve));
        this.capture.kill("SIGINT");
        await exited;
        this.capture = null;
        return fs.readFileSync(this.captureFile);
    }

    remove() {
        this.capture?.kill("SIGKILL");
        for (const ns of this.made.namespaces.reverse()) {
            try { run(["netns", "del", ns]); } catch { /* gone already */ }
        }
        for (const link of this.made.links.reverse()) {
            try { run(["link", "del", link]); } catch { /* went with its namespace */ }
        }
    }
}
