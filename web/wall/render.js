// Draws a station's snapshot: one panel per pattern set with its grid of
// tiles, and beside them the pads linked, the tours and the settings. Panels
// and tiles are kept from one snapshot to the next (by set and position), so
// whatever lives inside a tile stays while its texts change.
import { seekText } from "./format.js";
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

    update(state) {
        const source = state?.source ?? null;
        const d = this.node.dataset;
        d.label = source?.label ?? "";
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
        // A dropped camera comes without a label: its address heads the tile.
        this.label.textContent = source ? (source.label || source.address) : "no source";
        this.address.textContent = source ? (source.label ? source.address : "no label") : "";
        this.play.textContent = d.play;
        this.play.hidden = !d.play;
        this.seek.textContent = seekText(seek);
        this.seek.hidden = !seek;
        this.seek.title = seek ? `${seek.mode} ${seek.seconds}.${String(seek.milliseconds).padStart(3, "0")} s` : "";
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

    update(set) {
        const d = this.node.dataset;
        d.layout = set.layoutType;
        d.tour = set.runningTour;
        this.layout.textContent = set.layoutType;
        this.tour.textContent = set.runningTour ? `tour ${set.runningTour}` : "no tour";
        this.tour.classList.toggle("running", Boolean(set.runningTour));
        const cookies = set.subscriptions.map((s) => s.cookie);
        this.watchers.textContent = cookies.length ? `followed by ${cookies.join(", ")}` : "";

        const grid = gridOf(set.layoutType);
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
            tile.update(set.positions[position]);
            this.grid.append(tile.node); // moves it into order
        });

        const offGrid = used.filter((p) => !wanted.includes(p));
        const notes = [];
        if (!shown.length)
            notes.push(`Layout "${set.layoutType}" has no grid; showing the positions that hold a source.`);
        if (offGrid.length)
            notes.push(`Held outside this layout: ${offGrid.map((p) => `${p} ${set.positions[p].source.label || set.positions[p].source.address}`).join(", ")}.`);
        this.note.textContent = notes.join(" ");
        this.note.hidden = notes.length === 0;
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
            panel.update(sets[name]);
            this.setsNode.append(panel.node);
        }
        for (const child of [...this.setsNode.children])
            if (!child.dataset.set)
                child.remove();
    }

    renderPads(pads, sets) {
        fillList(this.padsNode, pads.map((pad) => {
            const item = element("li", "wall-item");
            item.dataset.pad = String(pad.pad);
            const follows = [];
            for (const [name, set] of Object.entries(sets))
                for (const s of set.subscriptions)
                    if (s.pad === pad.pad)
                        follows.push(`${name} (${s.cookie})`);
            // The pad's share of the station's command counters.
            item.dataset.applied = String(pad.applied);
            item.dataset.rejected = String(pad.rejected);
            const since = new Date(pad.linkedAt * 1000).toLocaleTimeString();
            item.append(element("span", "item-title", `pad ${pad.pad}`),
                element("span", "item-detail", pad.peer),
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
