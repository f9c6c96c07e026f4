// The pad page's WebSocket: JSON messages both ways, and reconnecting with a
// growing pause (a bounded number of times) when the host goes away.
const MAX_RETRIES = 40;

export class PadSocket {
    constructor(pad, { onState, onMessage }) {
        this.pad = pad;
        this.onState = onState;
        this.onMessage = onMessage;
        this.socket = null;
        this.retries = 0;
    }

    connect() {
        const url = new URL(`/ws/pad?pad=${encodeURIComponent(this.pad)}`, location.href);
        url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
        this.onState("connecting");
        const socket = new WebSocket(url);
        this.socket = socket;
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
            this.onMessage(message);
        });
        socket.addEventListener("close", () => {
            this.socket = null;
            this.onState("lost");
            if (this.retries >= MAX_RETRIES)
                return;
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
