// The pad page: draws the pad window from the host's widget model and sends a
// person's actions back. Every state comes from the host; the page keeps none
// of its own beyond what it shows.
import { StationLinkView } from "./pad-link.js";
import { PadSocket } from "./pad-socket.js";
import { renderSources } from "./pad-sources.js";
import { WidgetView } from "./pad-widgets.js";

const padName = decodeURIComponent(location.pathname.replace(/^\/pad\//, ""));
document.getElementById("pad-name").textContent = padName;

const root = document.getElementById("pad-root");
const notice = document.getElementById("notice");
const linkState = document.getElementById("link-state");
const stationLink = new StationLinkView(document.getElementById("station-link"));
let noticeTimer = 0;

function showNotice(text) {
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, 4000);
}

const socket = new PadSocket(padName, {
    onState(state) {
        linkState.dataset.state = state;
        document.body.dataset.link = state;
        linkState.textContent = { open: "live", connecting: "connecting", lost: "connection lost" }[state] ?? state;
    },
    onMessage(message) {
        switch (message.type) {
        case "snapshot":
            view.reset(message.widgets, message.focus);
            renderSources(message.cameras, message.alarms);
            stationLink.set(message.link);
            document.body.dataset.ready = "true";
            break;
        case "widgets":
            if (!view.update(message.widgets, message.focus))
                socket.send({ action: "resync" });
            break;
        case "cameras":
            renderSources(message.cameras, null);
            break;
        case "alarms":
            renderSources(null, message.alarms);
            break;
        case "link":
            stationLink.set(message.link);
            break;
        case "refused":
            showNotice(message.message);
            break;
        }
    },
});

const view = new WidgetView(root, (action) => socket.send(action), (title) => {
    document.title = title ? `${padName} · ${title}` : `${padName} · ScreenDeck`;
});

document.getElementById("raise-alarm").addEventListener("click", () => socket.send({ action: "raiseAlarm" }));
socket.connect();
