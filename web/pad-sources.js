// The drag sources beside the pad: cameras and alarms. Dragging one carries
// only its name; the host builds the dropped record.
const DRAG_TYPE = "application/x-screendeck-source";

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
    item.addEventListener("dragstart", (event) => {
        event.dataTransfer.setData(DRAG_TYPE, JSON.stringify({ [kind]: key }));
        event.dataTransfer.effectAllowed = "copy";
        item.classList.add("dragging");
    });
    item.addEventListener("dragend", () => item.classList.remove("dragging"));
    return item;
}

// cameras or alarms may be null: that list stays as it is.
export function renderSources(cameras, alarms) {
    if (cameras) {
        const list = document.getElementById("cameras");
        list.replaceChildren(...cameras.map((c) =>
            entry("camera", c.name, c.label || c.name, `${c.name} · ${c.address}`)));
    }
    if (alarms) {
        const list = document.getElementById("alarms");
        list.replaceChildren(...alarms.map((a) =>
            entry("alarm", a.id, a.label, `${a.camera} · ${localTime(a.time)}`)));
        if (!alarms.length) {
            const empty = document.createElement("li");
            empty.className = "empty";
            empty.textContent = "No alarms yet";
            list.append(empty);
        }
    }
}

// "YYYY-MM-DD HH:MM:SS" in UTC, shown in the person's own time.
function localTime(utc) {
    const when = new Date(utc.replace(" ", "T") + "Z");
    return Number.isNaN(when.getTime()) ? utc : when.toLocaleString();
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
