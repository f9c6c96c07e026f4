// The wall page of a monitor station: follows the station's feed and draws
// each snapshot, and plays the video of the positions it shows, which it
// tells the station on the same socket. The page keeps no state of its own
// beyond what it shows. When the feed closes, the last snapshot stays on the
// page, marked stale (the station is offline) until the station is back and
// sends a new one.
import { LiveSocket } from "../live-socket.js";
import { showSession } from "../session.js";
import { WallView } from "./render.js";
import { deliverMedia, parseMediaMessage, setTilesListener, shownPositions } from "./video.js";

const byId = (id) => document.getElementById(id);
const linkState = byId("link-state");
const updated = byId("updated");
const view = new WallView({ sets: byId("sets"), pads: byId("pads"), tours: byId("tours"), settings: byId("settings") });

// The feed sends snapshots and media; the page sends what it shows.
let showScheduled = false;
function tellShown() {
    if (showScheduled)
        return;
    showScheduled = true;
    queueMicrotask(() => {
        showScheduled = false;
        feed.send({ type: "show", positions: shownPositions() });
    });
}

const feed = new LiveSocket("/wall/feed", {
    onState(state) {
        if (state === "open")
            tellShown();
        if (state !== "open" && document.body.dataset.ready === "true")
            document.body.dataset.stale = "true";
        const stale = document.body.dataset.stale === "true";
        const shown = stale && state !== "open" ? "offline" : state;
        linkState.dataset.state = shown;
        document.body.dataset.link = shown;
        linkState.textContent = {
            open: "live",
            connecting: "connecting",
            lost: "connection lost",
            offline: "station offline · last state shown · reconnecting",
            stopped: "station offline · last state shown; reload the page",
        }[shown] ?? shown;
    },
    onMessage(message) {
        if (message.type !== "snapshot")
            return;
        byId("station-name").textContent = message.station;
        document.title = `${message.station} · wall · ScreenDeck`;
        view.render(message.state);
        updated.textContent = `updated ${new Date().toLocaleTimeString()}`;
        document.body.dataset.revision = String(message.revision);
        document.body.dataset.ready = "true";
        delete document.body.dataset.stale;
    },
    onBinary(buffer) {
        const message = parseMediaMessage(buffer);
        if (message)
            deliverMedia(message);
    },
});
setTilesListener(tellShown);
document.addEventListener("visibilitychange", tellShown);
feed.connect();
// Play times and tour countdowns run on between snapshots.
setInterval(() => view.tick(), 1000);
showSession();
