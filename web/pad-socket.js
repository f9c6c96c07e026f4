// The pad page's WebSocket: the pad's socket on the host.
import { LiveSocket } from "./live-socket.js";

export class PadSocket extends LiveSocket {
    constructor(pad, handlers) {
        super(`/ws/pad?pad=${encodeURIComponent(pad)}`, handlers);
    }
}
