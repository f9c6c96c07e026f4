// Draws a station's snapshot: one panel per pattern set with its grid of
// tiles, and beside them the pads linked, the tours and the settings. Panels
// and tiles are kept from one snapshot to the next (by set and position), so
// whatever lives inside a tile stays while its texts change. Times that run
// (the picture's time of recorded video, the seconds to a tour's next step)
// are kept current by tick() between snapshots.
import { behindText, pictureTime, seekText, stationTimeText } from "./format.js";
import { byPosition, gridOf, positionsOf } from "./grid.js";
import { TileVideo } from "./video.js";

function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className)
        node.className = className;
    if (text !== undefined)
        node.textContent = text;
    return node;
}

const nowSeconds = () => Date.now() / 1000;

class Tile {
    constructor(set, position) {
        this.node = element("article", "tile");
        this.node.dataset.position = position;
        const screen = element("div", "tile-screen");
        this.video = new TileVideo(set, position);
        screen.append(this.video.node, element("span", "tile-position", position));
        this.label = element("span", "tile-label");
        this.address = element("span", "tile-address");
        screen.append(this.label, this.address);
        const status = element("footer", "tile-status");
        this.play = element("span", "tile-play");
        this.seek = element("span", "tile-seek");
        status.append(this.play, this.seek);
        this.node.append(screen, status);
    }

    remove() {
        this.video.stop();
        this.node.remove();
    }

    update(state, zone) {
        const source = state?.source ?? null;
        const d = this.node.dataset;
        this.source = source;
        this.playState = state?.play ?? null;
        this.zone = zone;
        d.label = state?.label ?? "";
        d.address = source?.address ?? "";
        d.play = state?.playMode ?? "";
        const seek = state?.lastSeek ?? null;
        d.seek = seek ? `${seek.mode} ${seek.seconds}` : "";
        d.empty = String(!source);
        // Only a position that plays (or tried to) has a stream.
        const stream = state?.stream ?? null;
        if (stream)
            d.stream = stream.state;
        else
            delete d.stream;
        this.video.update(stream);
        // A camera the station cannot name shows its address alone.
        this.label.textContent = source ? (d.label || source.address) : "no source";
        this.address.textContent = source && d.label ? source.address : "";
        this.lastSeek = seek;
        this.seek.title = seek ? `${seek.mode} ${seek.seconds}.${String(seek.milliseconds).padStart(3, "0")} s` : "";
        this.tick(nowSeconds());
    }

    // What plays and the time of its picture, as of now.
    tick(now) {
        const d = this.node.dataset;
        if (!this.source) {
            d.time = "";
            delete d.mode;
            this.play.hidden = true;
            this.seek.hidden = !this.lastSeek;
            if (this.lastSeek)
                this.seek.textContent = seekText(this.lastSeek, this.zone);
            return;
        }
        const play = this.playState;
        const time = pictureTime(play, now);
        d.time = String(Math.floor(time));
        // Recorded video that caught up with now plays live.
        const live = !play || play.mode === "live" || (play.mode === "recorded" && time >= now - 0.5 && play.rate > 0);
        d.mode = live ? "live" : play.mode;
        // Live video (also after a seek past now) is behind nothing.
        this.seek.hidden = live;
        if (!live)
            this.seek.textContent = behindText(this.lastSeek, time, now, this.zone);
        this.play.hidden = false;
        this.play.classList.toggle("recorded", !live);
        if (live)
            this.play.textContent = "Live";
        else {
            const how = play.mode === "paused" ? "❚❚ paused at" : play.rate === 1 ? "▶" : `${play.rate > 0 ? "▶▶" : "◀◀"} ${Math.abs(play.rate)}×`;
            this.play.textContent = `${how} ${stationTimeText(time, this.zone)}`;
        }
    }
}

class SetPanel {
    constructor(name) {
        this.node = element("section", "set");
        this.node.dataset.set = name;
        const head = element("header", "set-head");
        head.append(element("h2", "set-name", name));
        this.layout = element("span", "set-layout");
        this.tour = element("span", "set-tour");
        this.watchers = element("span", "set-watchers");
        head.append(this.layout, this.tour, this.watchers);
        this.grid = element("div", "set-grid");
        this.note = element("p", "set-note");
        this.node.append(head, this.grid, this.note);
        this.tiles = new Map();
    }

    remove() {
        for (const tile of this.tiles.values())
            tile.remove();
        this.node.remove();
    }

    update(set, zone) {
        const d = this.node.dataset;
        d.layout = set.layoutType;
        d.tour = set.runningTour;
        this.tourState = set.tour;
        if (set.tour)
            d.tourStep = `${set.tour.step}/${set.tour.steps}`;
        else
            delete d.tourStep;
        this.layout.textContent = set.layoutType;
        this.tour.classList.toggle("running", Boolean(set.runningTour));
        this.tourNote = set.tourNote ?? "";
        const cookies = set.subscriptions.map((s) => s.cookie);
        this.watchers.textContent = cookies.length ? `followed by ${cookies.join(", ")}` : "";

        const grid = gridOf(set.grid);
        const shown = positionsOf(grid);
        const used = Object.keys(set.positions).filter((p) => set.positions[p].source).sort(byPosition);
        // A type without a grid still shows what the station holds.
        const wanted = shown.length ? shown : used;
        const columns = grid.x || Math.min(Math.max(wanted.length, 1), 4);
        const rows = grid.y || Math.max(Math.ceil(wanted.length / columns), 1);
        this.grid.style.gridTemplateColumns = `repeat(${columns}, minmax(0, 1fr))`;
        this.grid.style.gridTemplateRows = `repeat(${rows}, minmax(0, 1fr))`;
        this.grid.style.aspectRatio = `${16 * columns} / ${9 * rows}`;

        for (const [position, tile] of this.tiles)
            if (!wanted.includes(position)) {
                tile.remove();
                this.tiles.delete(position);
            }
        wanted.forEach((position) => {
            let tile = this.tiles.get(position);
            if (!tile) {
                tile = new Tile(this.node.dataset.set, position);
                this.tiles.set(position, tile);
            }
            tile.update(set.positions[position], zone);
            this.grid.append(tile.node); // moves it into order
        });

        const offGrid = used.filter((p) => !wanted.includes(p));
        const notes = [];
        if (this.tourNote)
            notes.push(`${this.tourNote[0].toUpperCase()}${this.tourNote.slice(1)}.`);
        if (!shown.length)
            notes.push(`Layout "${set.layoutType}" has no grid; showing the positions that hold a source.`);
        if (offGrid.length)
            notes.push(`Held outside this layout: ${offGrid.map((p) => `${p} ${set.positions[p].source.label || set.positions[p].source.address}`).join(", ")}.`);
        this.note.textContent = notes.join(" ");
        this.note.hidden = notes.length === 0;
        this.tick(nowSeconds());
    }

    tick(now) {
        const tour = this.tourState;
        const name = this.node.dataset.tour;
        if (!tour || !name)
            this.tour.textContent = "no tour";
        else {
            const next = Math.max(0, Math.ceil(tour.nextAt - now));
            const rounds = tour.rounds ? ` · round ${tour.round} of ${tour.rounds}` : "";
            this.tour.textContent = `tour ${name} · step ${tour.step} of ${tour.steps}${rounds} · next in ${next} s`;
        }
        for (const tile of this.tiles.values())
            tile.tick(now);
    }
}

function fillList(list, entries, empty) {
    list.replaceChildren();
    if (!entries.length) {
        list.append(element("li", "empty", empty));
        return;
    }
    for (const entry of entries)
        list.append(entry);
}

export class WallView {
    constructor({ sets, pads, tours, settings }) {
        this.setsNode = sets;
        this.padsNode = pads;
        this.toursNode = tours;
        this.settingsNode = settings;
        this.panels = new Map();
        this.emptyNote = element("p", "empty", "No pattern set yet: the grid shows here once a pad links to this station.");
    }

    render(state) {
        this.zone = state.timeZone;
        this.renderSets(state.patternSets);
        this.renderPads(state.linkedPads, state.patternSets);
        this.renderTours(state.tours, state.patternSets);
        this.renderSettings(state.patternTypeConfig, state.config);
    }

    renderSets(sets) {
        const names = Object.keys(sets);
        for (const [name, panel] of this.panels)
            if (!(name in sets)) {
                panel.remove();
                this.panels.delete(name);
            }
        if (!names.length) {
            this.setsNode.replaceChildren(this.emptyNote);
            return;
        }
        this.emptyNote.remove();
        for (const name of names) {
            let panel = this.panels.get(name);
            if (!panel) {
                panel = new SetPanel(name);
                this.panels.set(name, panel);
            }
            panel.update(sets[name], this.zone);
            this.setsNode.append(panel.node);
        }
        for (const child of [...this.setsNode.children])
            if (!child.dataset.set)
                child.remove();
    }

    // Keeps running times current between snapshots.
    tick() {
        const now = nowSeconds();
        for (const panel of this.panels.values())
            panel.tick(now);
    }

    renderPads(pads, sets) {
        fillList(this.padsNode, pads.map((pad) => {
            const item = element("li", "wall-item");
            item.dataset.pad = String(pad.pad);
            item.dataset.padName = pad.name ?? "";
            const follows = [];
            for (const [name, set] of Object.entries(sets))
                for (const s of set.subscriptions)
                    if (s.pad === pad.pad)
                        follows.push(`${name} (${s.cookie})`);
            // The pad's share of the station's command counters.
            item.dataset.applied = String(pad.applied);
            item.dataset.rejected = String(pad.rejected);
            const since = new Date(pad.linkedAt * 1000).toLocaleTimeString();
            item.append(element("span", "item-title", pad.name || `pad ${pad.pad}`),
                element("span", "item-detail", pad.name ? `from ${pad.peer}` : pad.peer),
                element("span", "item-detail pad-state",
                    `linked since ${since} · ${pad.applied} applied · ${pad.rejected} not applied`),
                element("span", "item-detail", follows.length ? `follows ${follows.join(", ")}` : "follows no set"));
            return item;
        }), "No pad linked");
    }

    renderTours(tours, sets) {
        fillList(this.toursNode, Object.entries(tours).map(([name, tour]) => {
            const item = element("li", "wall-item");
            item.dataset.tourName = name;
            const running = Object.entries(sets).filter(([, set]) => set.runningTour === name).map(([setName]) => setName);
            item.classList.toggle("running", running.length > 0);
            item.append(element("span", "item-title", name),
                element("span", "item-detail", tour.items.join(" → ") || "no patterns"));
            if (running.length)
                item.append(element("span", "item-detail item-running", `running on ${running.join(", ")}`));
            return item;
        }), "No tour known");
    }

    renderSettings(patternTypeConfig, config) {
        const entries = [];
        for (const [type, settings] of Object.entries(patternTypeConfig))
            for (const [setting, value] of Object.entries(settings)) {
                const item = element("li", "wall-item wall-setting");
                item.dataset.setting = `${type}.${setting}`;
                item.dataset.value = String(value);
                item.append(element("span", "item-title", type), element("span", "item-detail", `${setting} = ${value}`));
                entries.push(item);
            }
        for (const [key, value] of Object.entries(config)) {
            const item = element("li", "wall-item wall-setting");
            item.dataset.setting = key;
            item.dataset.value = String(value);
            item.append(element("span", "item-title", key), element("span", "item-detail", `= ${value}`));
            entries.push(item);
        }
        fillList(this.settingsNode, entries, "None stored");
    }
}
