// The widgets of a pad window as page elements, kept equal to the host's
// model: each element carries data-widget, data-shown and, where it applies,
// data-style, aria-checked and list entries with data-index / aria-selected.
import { carriesSource, droppedSource } from "./pad-sources.js";

const STYLED = new Set(["InfoBar", "DisplayWindow"]);

export class WidgetView {
    constructor(root, send, onTitle) {
        this.root = root;
        this.send = send;
        this.onTitle = onTitle;
        this.elements = new Map();
        this.widgets = new Map();
    }

    reset(widgets, focus) {
        this.root.replaceChildren();
        this.elements.clear();
        this.widgets.clear();
        for (const widget of widgets)
            this.elements.set(widget.name, this.create(widget));
        for (const widget of widgets) {
            const parent = this.elements.get(widget.parent) ?? this.root;
            parent.append(this.elements.get(widget.name));
            this.apply(widget);
        }
        this.setFocus(focus);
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
        bar.title = "Double-click to fold or unfold the pad";
        bar.addEventListener("dblclick", () => this.send({ action: "dblclick", widget: widget.name }));
        return bar;
    }

    list(widget) {
        const select = document.createElement("select");
        select.className = "list";
        select.setAttribute("aria-label", widget.name.split(".").pop());
        select.addEventListener("change", () => {
            const index = Number(select.value);
            // The host's answer sets the selection; until then show the last known one.
            this.applyList(select, this.widgets.get(widget.name));
            if (index >= 0)
                this.send({ action: "select", widget: widget.name, index });
        });
        return select;
    }

    button(widget, kind) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = kind === "check" ? "check" : "button";
        if (kind === "check")
            button.setAttribute("role", "checkbox");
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
                    this.send({ action: "date", widget: widget.name, year, month, day });
            } else {
                const [hour, minute, second = 0] = input.value.split(":").map(Number);
                if (!Number.isNaN(hour))
                    this.send({ action: "time", widget: widget.name, hour, minute, second });
            }
        });
        return input;
    }

    display(widget) {
        const cell = this.box("display");
        const label = this.box("display-label");
        const badge = this.box("display-badge");
        cell.append(label, badge);
        // Reachable by keyboard too: Enter or Space picks the window.
        cell.tabIndex = 0;
        cell.addEventListener("keydown", (event) => {
            if (event.key === "Enter" || event.key === " ") {
                event.preventDefault();
                this.send({ action: "click", widget: widget.name });
            }
        });
        cell.addEventListener("click", () => this.send({ action: "click", widget: widget.name }));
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
            this.applyList(element, widget);
            break;
        case "Button":
            element.textContent = widget.text;
            break;
        case "CheckButton":
            element.textContent = widget.text;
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

    applyList(select, widget) {
        const items = widget.items;
        const options = [...select.options].filter((o) => o.dataset.index !== undefined);
        if (options.length !== items.length || options.some((o, i) => o.textContent !== items[i])) {
            const placeholder = document.createElement("option");
            placeholder.value = "-1";
            placeholder.textContent = items.length ? "—" : "(empty)";
            placeholder.disabled = true;
            select.replaceChildren(placeholder, ...items.map((text, index) => {
                const option = document.createElement("option");
                option.value = String(index);
                option.dataset.index = String(index);
                option.textContent = text;
                return option;
            }));
        }
        for (const option of select.options)
            if (option.dataset.index !== undefined)
                option.setAttribute("aria-selected", String(Number(option.dataset.index) === widget.selection));
        select.value = String(widget.selection);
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
