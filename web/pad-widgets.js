// The widgets of a pad window as page elements, kept equal to the host's
// model: each element carries data-widget, data-shown and, where it applies,
// data-style, aria-checked and list entries with data-index / aria-selected.
import { PickList } from "./pad-list.js";
import { carriesSource, droppedSource, takePickedSource } from "./pad-sources.js";
import { TileVideo } from "./wall/video.js";

const STYLED = new Set(["InfoBar", "DisplayWindow"]);

// What each button does, for its tooltip and accessible name: captions
// such as "<<" or "[]" say nothing to a screen reader.
const BUTTON_NAMES = {
    BtnFB: "Fast backward", BtnBkwd: "Play backward", BtnStep: "Step one picture",
    BtnStop: "Stop (pause)", BtnFwd: "Play forward", BtnFF: "Fast forward", BtnLive: "Back to live",
    BtnBkwd10min: "Seek 10 minutes back", BtnBkwd5min: "Seek 5 minutes back",
    BtnBkwd1min: "Seek 1 minute back", BtnFwd1min: "Seek 1 minute ahead",
    BtnFwd5min: "Seek 5 minutes ahead", BtnFwd10min: "Seek 10 minutes ahead",
    BtnSeek: "Seek to the date and time picked", BtnTour: "Run the tour picked",
    BtnPt1: "Layout 1x1", BtnPt2: "Layout 2x2", BtnPt3: "Layout 3x3", BtnPt4: "Layout 4x4",
    BtnDSP: "Display settings", BtnApply: "Apply the display settings", BtnClose: "Close without applying",
};
// The display-settings choices: how many B-frames the station skips.
const DSP_CHOICES = { 0: "none", 1: "some", 2: "all" };

// "Pad1.LayoutD3" -> "D3": the station's position a display window mirrors.
function positionOf(name) {
    const number = name.match(/\.LayoutD(\d+)$/)?.[1];
    return number ? `D${number}` : null;
}

export class WidgetView {
    constructor(root, send, onTitle) {
        this.root = root;
        this.send = send;
        this.onTitle = onTitle;
        this.elements = new Map();
        this.widgets = new Map();
        this.lists = new Map();
        this.wall = null;
        this.zone = null;
        this.videos = new Map(); // display window name -> its TileVideo
    }

    // zone: {name, offset} of the host's zone, in which the pad seeks.
    setZone(zone) {
        this.zone = zone;
        this.placeTimeTools();
    }

    // Beside the seek button: "Now" (both pickers to the present) and the
    // zone the picked time is read in.
    placeTimeTools() {
        const seek = [...this.widgets.values()].find((w) => w.name.endsWith(".BtnSeek"));
        const parent = seek && this.elements.get(seek.parent);
        if (!seek || !parent)
            return;
        let tools = parent.querySelector(":scope > .time-tools");
        if (!tools) {
            tools = this.box("time-tools");
            const now = document.createElement("button");
            now.type = "button";
            now.className = "button";
            now.dataset.action = "now";
            now.textContent = "Now";
            now.title = "Set the date and time to the present";
            now.setAttribute("aria-label", now.title);
            now.addEventListener("click", () => this.send({ action: "now" }));
            const zone = document.createElement("span");
            zone.className = "zone";
            tools.append(now, zone);
            parent.append(tools);
        }
        const [x, y, width, height] = seek.rect;
        Object.assign(tools.style, { left: `${x + width + 4}px`, top: `${y}px`, height: `${height}px` });
        tools.hidden = !seek.shown;
        const zone = tools.querySelector(".zone");
        zone.textContent = this.zone ? `${this.zone.name} (UTC${this.zone.offset})` : "";
        zone.title = "the host's time zone: the date and time picked are read in it";
        zone.dataset.zone = this.zone?.name ?? "";
    }

    reset(widgets, focus) {
        for (const video of this.videos.values())
            video.stop();
        this.videos.clear();
        this.root.replaceChildren();
        this.elements.clear();
        this.widgets.clear();
        this.lists.clear();
        for (const widget of widgets)
            this.elements.set(widget.name, this.create(widget));
        for (const widget of widgets) {
            const parent = this.elements.get(widget.parent) ?? this.root;
            parent.append(this.elements.get(widget.name));
            this.apply(widget);
        }
        this.setFocus(focus);
        this.showWall(this.wall);
        this.placeTimeTools();
    }

    // False when a widget is new to the page: the caller asks for a snapshot.
    update(widgets, focus) {
        for (const widget of widgets) {
            if (!this.elements.has(widget.name))
                return false;
            this.apply(widget);
        }
        this.setFocus(focus);
        return true;
    }

    setFocus(focus) {
        for (const [name, element] of this.elements)
            element.classList.toggle("focused", name === focus);
    }

    create(widget) {
        const make = {
            Window: () => this.box("pad-window"),
            InfoBar: () => this.infoBar(widget),
            ComboBox: () => this.list(widget),
            Button: () => this.button(widget, "button"),
            CheckButton: () => this.button(widget, "check"),
            DatePicker: () => this.picker(widget, "date"),
            TimePicker: () => this.picker(widget, "time"),
            LayoutBlock: () => this.box("layout-block"),
            DisplayWindow: () => this.display(widget),
            Dialog: () => this.dialog(),
        }[widget.kind] ?? (() => this.box("widget"));
        const element = make();
        element.dataset.widget = widget.name;
        element.dataset.kind = widget.kind;
        return element;
    }

    box(className) {
        const element = document.createElement("div");
        element.className = className;
        return element;
    }

    infoBar(widget) {
        const bar = this.box("info-bar");
        const lamp = this.box("lamp");
        const title = document.createElement("span");
        title.className = "title";
        const state = document.createElement("span");
        state.className = "state";
        bar.append(lamp, title, state);
        bar.title = "Double-click (or Enter) to fold or unfold the pad";
        bar.tabIndex = 0;
        bar.setAttribute("role", "button");
        bar.setAttribute("aria-label", "Fold or unfold the pad");
        bar.addEventListener("dblclick", () => this.send({ action: "dblclick", widget: widget.name }));
        bar.addEventListener("keydown", (event) => {
            if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                this.send({ action: "dblclick", widget: widget.name });
            }
        });
        return bar;
    }

    list(widget) {
        // The host's answer sets the selection shown.
        const list = new PickList(widget.name.split(".").pop(),
            (index) => this.send({ action: "select", widget: widget.name, index }));
        this.lists.set(widget.name, list);
        return list.element;
    }

    button(widget, kind) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = kind === "check" ? "check" : "button";
        if (kind === "check")
            button.setAttribute("role", "checkbox");
        const name = BUTTON_NAMES[widget.name.split(".").pop()];
        if (name) {
            button.title = name;
            button.setAttribute("aria-label", name);
        }
        button.addEventListener("click", () => this.send({ action: "click", widget: widget.name }));
        return button;
    }

    picker(widget, type) {
        const input = document.createElement("input");
        input.type = type;
        input.className = "picker";
        input.setAttribute("aria-label", widget.name.split(".").pop());
        if (type === "time")
            input.step = 1;
        input.addEventListener("change", () => {
            if (type === "date") {
                const [year, month, day] = input.value.split("-").map(Number);
                if (year)
                    this.send({ action: "set-date", widget: widget.name, year, month, day });
            } else {
                const [hour, minute, second = 0] = input.value.split(":").map(Number);
                if (!Number.isNaN(hour))
                    this.send({ action: "set-time", widget: widget.name, hour, minute, second });
            }
        });
        return input;
    }

    display(widget) {
        const cell = this.box("display");
        const label = this.box("display-label");
        const badge = this.box("display-badge");
        const shows = this.box("display-shows");
        cell.append(label, badge, shows);
        // Reachable by keyboard too: Enter or Space picks the window, or
        // drops the source picked beside the pad (the keyboard's drag).
        cell.tabIndex = 0;
        const pickOrDrop = () => {
            const source = takePickedSource();
            this.send(source ? { action: "drop", widget: widget.name, ...source } : { action: "click", widget: widget.name });
        };
        cell.addEventListener("keydown", (event) => {
            if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                pickOrDrop();
            }
        });
        cell.addEventListener("click", pickOrDrop);
        cell.addEventListener("dblclick", () => this.send({ action: "dblclick", widget: widget.name }));
        cell.addEventListener("dragover", (event) => {
            if (!carriesSource(event))
                return;
            event.preventDefault();
            event.dataTransfer.dropEffect = "copy";
            cell.classList.add("drop-hover");
        });
        cell.addEventListener("dragleave", () => cell.classList.remove("drop-hover"));
        cell.addEventListener("drop", (event) => {
            cell.classList.remove("drop-hover");
            const source = droppedSource(event);
            if (!source)
                return;
            event.preventDefault();
            this.send({ action: "drop", widget: widget.name, ...source });
        });
        return cell;
    }

    dialog() {
        const dialog = this.box("dialog");
        dialog.setAttribute("role", "dialog");
        dialog.setAttribute("aria-label", "Display settings");
        const heading = this.box("dialog-title");
        heading.textContent = "B-frames skipped";
        dialog.append(heading);
        return dialog;
    }

    apply(widget) {
        this.widgets.set(widget.name, widget);
        const element = this.elements.get(widget.name);
        const [x, y, width, height] = widget.rect;
        Object.assign(element.style, {
            left: `${x}px`, top: `${y}px`, width: `${width}px`, height: `${height}px`,
        });
        element.dataset.shown = String(widget.shown);
        // The page makes room for the pad's top-level window (and its fold).
        if (widget.kind === "Window" && !widget.parent)
            Object.assign(this.root.style, { width: `${x + width}px`, height: `${y + height}px` });
        if (STYLED.has(widget.kind))
            element.dataset.style = widget.style;
        switch (widget.kind) {
        case "InfoBar":
            element.querySelector(".title").textContent = widget.text;
            element.querySelector(".state").textContent =
                widget.style === "SD_ActiveInfoBar" ? "connected" : "not connected";
            this.onTitle(widget.text);
            break;
        case "ComboBox":
            this.lists.get(widget.name).set(widget.items, widget.selection);
            break;
        case "Button":
            element.textContent = widget.text;
            break;
        case "CheckButton":
            element.textContent = DSP_CHOICES[widget.text] ?? widget.text;
            element.title = `${widget.group.split(".").pop()}: skip ${element.textContent} of the B-frames (${widget.text})`;
            element.setAttribute("aria-label", element.title);
            element.setAttribute("aria-checked", String(widget.checked));
            this.labelRow(widget);
            break;
        case "DatePicker":
            if (document.activeElement !== element)
                element.value = widget.date;
            break;
        case "TimePicker":
            if (document.activeElement !== element)
                element.value = widget.time;
            break;
        case "DisplayWindow":
            element.querySelector(".display-label").textContent = widget.text;
            element.querySelector(".display-badge").textContent = badgeOf(widget.style);
            this.playVideo(widget.name, element);
            break;
        case "LayoutBlock":
            element.dataset.grid = widget.grid.join("x");
            break;
        }
    }

    // A group of check buttons is one row of choices: its name (the text
    // after the group's last full stop, "2x2") labels the row.
    labelRow(widget) {
        const parent = this.elements.get(widget.parent);
        if (!parent || !widget.group)
            return;
        let label = [...parent.children].find((c) => c.dataset.rowLabel === widget.group);
        if (!label) {
            label = this.box("row-label");
            label.dataset.rowLabel = widget.group;
            label.textContent = widget.group.split(".").pop();
            parent.append(label);
        }
        Object.assign(label.style, { top: `${widget.rect[1]}px`, height: `${widget.rect[3]}px` });
    }

    // wall: what the pad's station shows (see the host's "wall" message), or
    // null. Each display window carries its position's label, play mode and
    // stream state; a window without one shows them empty.
    showWall(wall) {
        this.wall = wall;
        for (const [name, element] of this.elements) {
            if (element.dataset.kind !== "DisplayWindow")
                continue;
            const shown = wall?.station === "up" ? wall.positions?.[positionOf(name)] : null;
            element.dataset.label = shown?.label ?? "";
            element.dataset.play = shown?.play ?? "";
            element.dataset.stream = shown?.stream ?? "";
            element.querySelector(".display-shows").textContent =
                [shown?.label, shown?.play, shown?.stream].filter(Boolean).join(" · ");
            this.playVideo(name, element);
        }
    }

    // The display window plays its position's video, at its own size, while
    // it is shown and its station plays something there; a window of a
    // station that is gone, or of another set, starts over.
    playVideo(name, element) {
        const wall = this.wall?.station === "up" ? this.wall : null;
        const position = positionOf(name);
        const stream = wall?.positions?.[position]?.stream;
        const shown = element.dataset.shown === "true" && Boolean(wall?.set) && Boolean(stream);
        let video = this.videos.get(name);
        if (video && (!shown || video.set !== wall.set)) {
            video.stop();
            video.node.remove();
            this.videos.delete(name);
            video = null;
        }
        if (!shown)
            return;
        if (!video) {
            video = new TileVideo(wall.set, position);
            element.prepend(video.node);
            this.videos.set(name, video);
        }
        video.update({ state: stream });
    }
}

function badgeOf(style) {
    switch (style) {
    case "SD_ActiveDisplayWindow": return "ACTIVE";
    case "SD_ActiveDisplayWindowDisabled": return "ACTIVE · OFFLINE";
    case "SD_DisplayWindowDisabled": return "OFFLINE";
    default: return "";
    }
}
