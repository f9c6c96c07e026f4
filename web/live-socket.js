// A page's WebSocket to the program that served it: JSON messages both ways
// (and binary ones in, for a page that takes them), and reconnecting with a
// growing pause (a bounded number of times) when the program goes away.
// States told: "connecting", "open", "lost", and "stopped" once the retries
// are spent.
import { socketProtocols } from "./access-token.js";

const MAX_RETRIES = 40;

export class LiveSocket {
    // path: of the socket on the page's own server, e.g. "/wall/feed".
    constructor(path, { onState, onMessage, onBinary }) {
        this.path = path;
        this.onState = onState;
        this.onMessage = onMessage;
        this.onBinary = onBinary;
        this.socket = null;
        this.retries = 0;
    }

    connect() {
        const url = new URL(this.path, location.href);
        url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
        this.onState("connecting");
        const socket = new WebSocket(url, socketProtocols());
        socket.binaryType = "arraybuffer";
        this.socket = socket;
        socket.addEventListener("open", () => {
            this.retries = 0;
            this.onState("open");
        });
        socket.addEventListener("message", (event) => {
            if (typeof event.data !== "string") {
                this.onBinary?.(event.data);
                return;
            }
            let message;
            try {
                message = JSON.parse(event.data);
            } catch (error) {
                // The program sends only JSON: say so, and keep the socket.
                console.error(`${this.path}: a message that is not JSON (${error.message}):`, String(event.data).slice(0, 80));
                return;
            }
            this.onMessage(message);
        });
        socket.addEventListener("close", () => {
            this.socket = null;
            if (this.retries >= MAX_RETRIES) {
                console.error(`${this.path}: no connection after ${MAX_RETRIES} tries; reload the page to try again`);
                this.onState("stopped");
                return;
            }
            this.onState("lost");
            const delay = Math.min(500 * 2 ** this.retries, 5000);
            this.retries += 1;
            setTimeout(() => this.connect(), delay);
        });
    }

    send(message) {
        if (this.socket?.readyState === WebSocket.OPEN)
            this.socket.send(JSON.stringify(message));
    }
}
