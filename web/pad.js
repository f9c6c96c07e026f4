// The pad page: draws the pad window from the host's widget model and sends a
// person's actions back. Every state comes from the host; the page keeps none
// of its own beyond what it shows.
import { StationLinkView } from "./pad-link.js";
import { PadSocket } from "./pad-socket.js";
import { renderSources } from "./pad-sources.js";
import { showSession } from "./session.js";
import { WidgetView } from "./pad-widgets.js";
import { deliverMedia, parseMediaMessage, setTilesListener, shownPositions } from "./wall/video.js";

const padName = decodeURIComponent(location.pathname.replace(/^\/pad\//, ""));
document.getElementById("pad-name").textContent = padName;

const root = document.getElementById("pad-root");
const notice = document.getElementById("notice");
const linkState = document.getElementById("link-state");
const tourState = document.getElementById("wall-tour");
const stationLink = new StationLinkView(document.getElementById("station-link"));
let noticeTimer = 0;

function showNotice(text) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, 4000);
}

// The running tour of the pad's station, and its step when the station tells it.
function showTour(wall) {
    const tour = wall?.station === "up" ? wall.tour : "";
    tourState.dataset.tour = tour ?? "";
    tourState.dataset.tourStep = (tour && wall.tourStep) || "";
    tourState.hidden = !tour;
    tourState.textContent = tour ? `tour ${tour}${wall.tourStep ? ` · step ${wall.tourStep}` : ""}` : "";
}

function showWall(wall) {
    view.showWall(wall);
    stationLink.setStation(wall);
    showTour(wall);
}

// The pad keeps the host's pixel rectangles; the page scales it to the room
// it has, so a small screen sees all of it and a large one uses its space.
// The scale follows the widest and tallest the pad has been, so folding it
// does not blow it up.
let padSize = { width: 0, height: 0 };
function fit() {
    const width = parseFloat(root.style.width) || 0;
    const height = parseFloat(root.style.height) || 0;
    padSize = { width: Math.max(padSize.width, width), height: Math.max(padSize.height, height) };
    if (!padSize.width || !padSize.height)
        return;
    const room = {
        width: window.innerWidth - document.querySelector(".sources").offsetWidth - 48,
        height: window.innerHeight - document.querySelector(".console-bar").offsetHeight - 32,
    };
    const scale = Math.max(0.5, Math.min(room.width / padSize.width, room.height / padSize.height, 3));
    root.style.transformOrigin = "0 0";
    root.style.transform = `scale(${scale})`;
    const area = document.querySelector(".pad-area");
    area.style.width = `${Math.ceil(width * scale)}px`;
    area.style.height = `${Math.ceil(height * scale)}px`;
    document.body.dataset.scale = scale.toFixed(2);
}
window.addEventListener("resize", fit);

let hostLost = false;
const socket = new PadSocket(padName, {
    onState(state) {
        if (state === "open")
            tellShown();
        // Once lost, the page says so until the host is back: a retry under
        // way is no host.
        if (state === "lost" || state === "stopped")
            hostLost = true;
        else if (state === "open")
            hostLost = false;
        const shown = hostLost && state === "connecting" ? "lost" : state;
        linkState.dataset.state = shown;
        // The pad's own styles read "lost" for every state without the host.
        document.body.dataset.link = shown === "stopped" ? "lost" : shown;
        linkState.textContent = {
            open: "host connected",
            connecting: "connecting to the host",
            lost: "host gone · reconnecting",
            "stopped": "host gone · reload the page to try again",
        }[shown] ?? shown;
        stationLink.setHostGone(hostLost);
    },
    onMessage(message) {
        handle(message);
        fit();
    },
    onBinary(buffer) {
        const message = parseMediaMessage(buffer);
        if (message)
            deliverMedia(message);
    },
});

// The host relays the station's media of the positions the page says it
// shows, on the same socket.
let showScheduled = false;
function tellShown() {
    if (showScheduled)
        return;
    showScheduled = true;
    queueMicrotask(() => {
        showScheduled = false;
        socket.send({ action: "show", positions: shownPositions() });
    });
}
setTilesListener(tellShown);
document.addEventListener("visibilitychange", tellShown);

function handle(message) {
    switch (message.type) {
    case "snapshot":
        view.reset(message.widgets, message.focus);
        view.setZone(message.zone);
        renderSources(message.cameras, message.alarms, socket);
        stationLink.set(message.link);
        showWall(message.wall);
        // A viewer's page: shown as read-only; the host refuses its actions anyway.
        document.body.dataset.readonly = message.readOnly ? "true" : "false";
        document.body.dataset.ready = "true";
        break;
    case "widgets":
        if (!view.update(message.widgets, message.focus))
            socket.send({ action: "resync" });
        break;
    case "cameras":
        renderSources(message.cameras, null, socket);
        break;
    case "alarms":
        renderSources(null, message.alarms, socket);
        break;
    case "link":
        stationLink.set(message.link);
        break;
    case "wall":
        showWall(message.wall);
        break;
    case "refused":
        showNotice(message.message);
        break;
    }
}

const view = new WidgetView(root, (action) => socket.send(action), (title) => {
    document.title = title ? `${padName} · ${title}` : `${padName} · ScreenDeck`;
});

document.getElementById("raise-alarm").addEventListener("click", () => socket.send({ action: "raiseAlarm" }));
socket.connect();
showSession();
