// The drag sources beside the pad: cameras and alarms. Dragging one carries
// only its name; the host builds the dropped record. Without a mouse, a
// source is picked (Enter, Space or a click) and then dropped by picking a
// display window; Escape or picking it again lets it go.
const DRAG_TYPE = "application/x-screendeck-source";

let picked = null; // {item, source} of the source picked for a drop

function setPicked(next) {
    picked?.item.setAttribute("aria-pressed", "false");
    picked?.item.classList.remove("picked");
    picked = next;
    picked?.item.setAttribute("aria-pressed", "true");
    picked?.item.classList.add("picked");
    document.body.dataset.picked = picked ? "true" : "false";
}

// The source picked for a drop, which is then let go; null when none.
export function takePickedSource() {
    const source = picked?.source ?? null;
    setPicked(null);
    return source;
}

// Escape lets a picked source go; listened for once the sources are drawn.
let escapeListened = false;
function listenForEscape() {
    if (escapeListened)
        return;
    escapeListened = true;
    document.addEventListener("keydown", (event) => {
        if (event.key === "Escape")
            setPicked(null);
    });
}

function entry(kind, key, title, detail) {
    const item = document.createElement("li");
    item.className = `source source-${kind}`;
    item.draggable = true;
    item.dataset[kind] = key;
    const name = document.createElement("span");
    name.className = "source-title";
    name.textContent = title;
    const more = document.createElement("span");
    more.className = "source-detail";
    more.textContent = detail;
    item.append(name, more);
    item.tabIndex = 0;
    item.setAttribute("role", "button");
    item.setAttribute("aria-pressed", "false");
    item.title = `Drag onto a display window, or pick it here and then pick a display window`;
    const pick = () => setPicked(picked?.item === item ? null : { item, source: { [kind]: key } });
    item.addEventListener("click", pick);
    item.addEventListener("keydown", (event) => {
        if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            pick();
        }
    });
    item.addEventListener("dragstart", (event) => {
        event.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ [kind]: key }));
        event.dataTransfer.effectAllowed = "copy";
        item.classList.add("dragging");
    });
    item.addEventListener("dragend", () => item.classList.remove("dragging"));
    return item;
}

// An alarm: acknowledged it stays, marked, until it is cleared.
function alarmEntry(alarm, socket) {
    const item = entry("alarm", alarm.id, alarm.label, `${alarm.camera} · ${alarm.shown ?? alarm.time}`);
    item.dataset.acknowledged = String(Boolean(alarm.acknowledged));
    const actions = document.createElement("span");
    actions.className = "alarm-actions";
    for (const [action, text, title] of [
        ["acknowledgeAlarm", "Ack", "Acknowledge: mark it seen, keep it listed"],
        ["clearAlarm", "Clear", "Take it off the list"],
    ]) {
        if (action === "acknowledgeAlarm" && alarm.acknowledged)
            continue;
        const button = document.createElement("button");
        button.type = "button";
        button.className = "small";
        button.dataset.action = action;
        button.textContent = text;
        button.title = title;
        button.setAttribute("aria-label", `${title}: ${alarm.label}`);
        // The entry itself picks the alarm for a drop; its buttons do not.
        button.addEventListener("click", (event) => {
            event.stopPropagation();
            socket.send({ action, alarm: alarm.id });
        });
        button.addEventListener("keydown", (event) => event.stopPropagation());
        actions.append(button);
    }
    item.append(actions);
    return item;
}

// cameras or alarms may be null: that list stays as it is.
export function renderSources(cameras, alarms, socket) {
    listenForEscape();
    const kept = picked?.source;
    if (cameras) {
        const list = document.getElementById("cameras");
        list.replaceChildren(...cameras.map((c) =>
            entry("camera", c.name, c.label || c.name, `${c.name} · ${c.address}`)));
    }
    if (alarms) {
        const list = document.getElementById("alarms");
        list.replaceChildren(...alarms.map((a) => alarmEntry(a, socket)));
        if (!alarms.length) {
            const empty = document.createElement("li");
            empty.className = "empty";
            empty.textContent = "No alarms yet";
            list.append(empty);
        }
    }
    // A list drawn again holds new entries: the pick moves to its new one, if any.
    if (kept) {
        const [kind, key] = Object.entries(kept)[0];
        const item = [...document.querySelectorAll(".source")].find((i) => i.dataset[kind] === key);
        setPicked(item ? { item, source: kept } : null);
    }
}

// What a drop on a display window carries, or null for anything else.
export function droppedSource(event) {
    const data = event.dataTransfer?.getData(DRAG_TYPE);
    if (!data)
        return null;
    try {
        const source = JSON.parse(data);
        if (typeof source.camera === "string" || typeof source.alarm === "string")
            return source;
    } catch {
        // not ours
    }
    return null;
}

export function carriesSource(event) {
    return event.dataTransfer?.types.includes(DRAG_TYPE);
}
