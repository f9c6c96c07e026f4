// The moving picture of one tile: an img refreshed from the station's
// /wall/picture a few times a second while the position's stream plays, so
// any browser shows it without plug-ins. The station keeps the last picture
// of a paused stream, so a paused tile stays still by itself; a failed or
// refused stream keeps its last picture and stops asking.
import { fetchWithToken } from "../access-token.js";

const REFRESH_MS = 250;

export class TileVideo {
    constructor(set, position) {
        this.set = set;
        this.position = position;
        this.node = document.createElement("img");
        this.node.className = "tile-video";
        this.node.alt = `${position} video`;
        this.node.hidden = true;
        this.count = 0;
        this.loading = false;
        this.wanted = false;
        this.timer = null;
        this.node.addEventListener("load", () => {
            this.loading = false;
            this.node.hidden = false;
            this.schedule();
        });
        this.node.addEventListener("error", () => {
            this.loading = false;
            this.schedule();
        });
    }

    // stream: the position's "stream" of the station's state, or null.
    update(stream) {
        this.wanted = Boolean(stream) && (stream.state === "playing" || stream.state === "connecting");
        if (!stream) {
            this.node.hidden = true;
            this.showPicture(null);
            return;
        }
        if (this.wanted)
            this.fetch();
    }

    // The tile is gone: no more pictures are asked for.
    stop() {
        this.wanted = false;
        clearTimeout(this.timer);
        this.timer = null;
        this.showPicture(null);
    }

    // An object URL of the last picture, given back once replaced.
    showPicture(blob) {
        if (this.node.src.startsWith("blob:"))
            URL.revokeObjectURL(this.node.src);
        if (blob)
            this.node.src = URL.createObjectURL(blob);
        else
            this.node.removeAttribute("src");
    }

    schedule() {
        if (this.wanted && !this.timer)
            this.timer = setTimeout(() => {
                this.timer = null;
                this.fetch();
            }, REFRESH_MS);
    }

    fetch() {
        if (this.loading)
            return;
        this.loading = true;
        this.count += 1;
        // A fresh query each time, so the browser never reuses a picture.
        // Fetched rather than named in src: an img cannot send the token.
        const query = new URLSearchParams({ set: this.set, position: this.position, n: String(this.count) });
        fetchWithToken(`picture?${query}`)
            .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(String(response.status)))))
            .then((blob) => {
                if (this.wanted)
                    this.showPicture(blob);
                else
                    this.loading = false;
            })
            .catch(() => {
                this.loading = false;
                this.schedule();
            });
    }
}
