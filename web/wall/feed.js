// The wall's WebSocket to its station: snapshots in, nothing out, and
// reconnecting with a growing pause (a bounded number of times) when the
// station goes away.
const MAX_RETRIES = 40;

export class WallFeed {
    constructor({ onState, onSnapshot }) {
        this.onState = onState;
        this.onSnapshot = onSnapshot;
        this.retries = 0;
    }

    connect() {
        const url = new URL("feed", location.href);
        url.search = "";
        url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
        this.onState("connecting");
        const socket = new WebSocket(url);
        socket.addEventListener("open", () => {
            this.retries = 0;
            this.onState("open");
        });
        socket.addEventListener("message", (event) => {
            let message;
            try {
                message = JSON.parse(event.data);
            } catch {
                return;
            }
            if (message.type === "snapshot")
                this.onSnapshot(message);
        });
        socket.addEventListener("close", () => {
            this.onState("lost");
            if (this.retries >= MAX_RETRIES)
                return;
            const delay = Math.min(500 * 2 ** this.retries, 5000);
            this.retries += 1;
            setTimeout(() => this.connect(), delay);
        });
    }
}
