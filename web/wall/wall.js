// The wall page of a monitor station: follows the station's feed and draws
// each snapshot. The page keeps no state of its own beyond what it shows.
import { LiveSocket } from "../live-socket.js";
import { WallView } from "./render.js";

const byId = (id) => document.getElementById(id);
const linkState = byId("link-state");
const updated = byId("updated");
const view = new WallView({ sets: byId("sets"), pads: byId("pads"), tours: byId("tours"), settings: byId("settings") });

// The feed sends snapshots; the page sends nothing.
const feed = new LiveSocket("/wall/feed", {
    onState(state) {
        linkState.dataset.state = state;
        document.body.dataset.link = state;
        linkState.textContent = { open: "live", connecting: "connecting", lost: "connection lost", stopped: "connection lost; reload the page" }[state] ?? state;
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
    },
});
feed.connect();
