// The moving picture of each tile, fed by the wall's one WebSocket: the
// station sends the media of the positions the page says it shows, as binary
// messages (see parseMediaMessage). An H.264 position plays in a video
// element through Media Source Extensions, a JPEG position in an img. Over
// the picture, a stream that does not play says how it stands.

import { followLive } from "./live-edge.js";

// Media kept behind what plays; older is removed now and then.
const KEEP_S = 10;
// Appends waiting beyond this mean the tile cannot keep up: it waits for the
// next stream start instead of growing without end.
const MAX_PENDING = 250;

const KIND = { 1: "init", 2: "fragment", 3: "jpeg" };
const utf8 = new TextDecoder();

const STATE_TEXT = {
    connecting: "connecting",
    lost: "video lost",
    failed: "reconnecting",
    refused: "refused",
    stopped: "stopped",
};

// Every tile with video, by set and position, and who wants to know when
// the list changes (the socket, which tells the station).
const tiles = new Map();
let onTilesChanged = () => {};
const keyOf = (set, position) => `${set}\n${position}`;

export function setTilesListener(listener) {
    onTilesChanged = listener;
}

// The positions whose media the page wants now: those that have a stream,
// none while the page is hidden.
export function shownPositions() {
    if (document.visibilityState === "hidden")
        return [];
    return [...tiles.values()].filter((tile) => tile.wanted).map((tile) => [tile.set, tile.position]);
}

// { kind, position: "D<n>", set, codec, payload } of one binary message:
// u8 kind, u8 position number, u16 set name length, the name (UTF-8), for
// an init segment u8 codec length and the codec, then the payload.
export function parseMediaMessage(buffer) {
    const bytes = new Uint8Array(buffer);
    if (bytes.length < 4)
        return null;
    const view = new DataView(buffer);
    const kind = KIND[bytes[0]];
    const nameLength = view.getUint16(2);
    let at = 4 + nameLength;
    if (!kind || at > bytes.length)
        return null;
    const set = utf8.decode(bytes.subarray(4, at));
    let codec = "";
    if (kind === "init") {
        const codecLength = bytes[at] ?? 0;
        codec = utf8.decode(bytes.subarray(at + 1, at + 1 + codecLength));
        at += 1 + codecLength;
    }
    return { kind, position: `D${bytes[1]}`, set, codec, payload: bytes.subarray(at) };
}

function joined(parts) {
    const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
        out.set(part, at);
        at += part.length;
    }
    return out;
}

export function deliverMedia(message) {
    tiles.get(keyOf(message.set, message.position))?.media(message);
}

export class TileVideo {
    constructor(set, position) {
        this.set = set;
        this.position = position;
        this.node = document.createElement("div");
        this.node.className = "tile-video";
        this.node.hidden = true;
        this.video = document.createElement("video");
        this.video.className = "tile-picture";
        this.video.muted = true;
        this.video.playsInline = true;
        this.video.hidden = true;
        this.image = document.createElement("img");
        this.image.className = "tile-picture";
        this.image.alt = `${position} video`;
        this.image.hidden = true;
        this.state = document.createElement("span");
        this.state.className = "tile-state";
        this.node.append(this.video, this.image, this.state);
        this.wanted = false;
        this.source = null; // MediaSource of the stream that plays
        this.buffer = null; // its SourceBuffer, once open
        this.pending = [];
        this.started = false; // a picture of this stream start was placed
        this.jpegUrl = null;
        this.jpegNext = null; // a picture that waits for the one loading
        this.jpegLoading = false;
        this.video.addEventListener("error", () => this.reset());
        this.image.addEventListener("load", () => this.jpegLoaded());
        this.image.addEventListener("error", () => this.jpegLoaded());
        tiles.set(keyOf(set, position), this);
    }

    // stream: the position's "stream" of the station's state, or null.
    update(stream) {
        const wanted = Boolean(stream) && stream.state !== "refused";
        if (wanted !== this.wanted) {
            this.wanted = wanted;
            onTilesChanged();
        }
        this.node.hidden = !stream;
        this.node.dataset.state = stream?.state ?? "";
        const word = STATE_TEXT[stream?.state];
        this.state.hidden = !word;
        this.state.textContent = stream?.state === "refused" && stream.reason ? `refused: ${stream.reason}` : (word ?? "");
        if (!stream)
            this.reset();
    }

    // The tile is gone: its media stops.
    stop() {
        tiles.delete(keyOf(this.set, this.position));
        onTilesChanged();
        this.reset();
    }

    media({ kind, codec, payload }) {
        if (kind === "jpeg")
            return this.showJpeg(payload);
        if (kind === "init")
            return this.restart(codec, payload);
        if (!this.source)
            return; // a fragment before its stream start: the next init resets
        if (this.pending.length >= MAX_PENDING)
            return this.reset();
        this.pending.push(payload);
        this.pump();
    }

    reset() {
        this.pending = [];
        this.buffer = null;
        this.started = false;
        if (this.source) {
            URL.revokeObjectURL(this.video.src);
            this.video.removeAttribute("src");
            this.video.load();
            this.source = null;
        }
        this.video.hidden = true;
    }

    restart(codec, init) {
        this.reset();
        const type = `video/mp4; codecs="${codec}"`;
        if (!window.MediaSource || !MediaSource.isTypeSupported(type))
            return;
        const source = new MediaSource();
        this.source = source;
        this.pending = [init];
        this.image.hidden = true;
        this.video.hidden = false;
        this.video.src = URL.createObjectURL(source);
        source.addEventListener("sourceopen", () => {
            if (this.source !== source)
                return;
            this.buffer = source.addSourceBuffer(type);
            this.buffer.mode = "segments";
            this.buffer.addEventListener("updateend", () => this.appended(source));
            this.pump();
        }, { once: true });
    }

    // Everything that waits goes in one append: each append costs the page a
    // round through the player, whatever its size.
    pump() {
        if (!this.buffer || this.buffer.updating || this.pending.length === 0)
            return;
        const parts = this.pending;
        this.pending = [];
        try {
            this.buffer.appendBuffer(parts.length === 1 ? parts[0] : joined(parts));
        } catch {
            this.reset(); // the stream's next start brings the tile back
        }
    }

    appended(source) {
        if (this.source !== source)
            return;
        const video = this.video;
        const ranges = video.buffered;
        if (ranges.length > 0) {
            const { seekTo, rate } = followLive({
                started: this.started,
                currentTime: video.currentTime,
                bufferedFrom: ranges.start(0),
                start: ranges.start(ranges.length - 1),
                end: ranges.end(ranges.length - 1),
            });
            if (seekTo !== null) {
                video.currentTime = seekTo;
                this.started = true;
            }
            if (video.playbackRate !== rate)
                video.playbackRate = rate;
            if (video.paused)
                video.play().catch(() => {});
            if (video.currentTime - ranges.start(0) > 2 * KEEP_S && !this.buffer.updating && this.pending.length === 0) {
                this.buffer.remove(0, video.currentTime - KEEP_S);
                return;
            }
        }
        this.pump();
    }

    showJpeg(payload) {
        if (this.source)
            this.reset();
        const blob = new Blob([payload], { type: "image/jpeg" });
        if (this.jpegLoading) {
            this.jpegNext = blob; // only the newest waits
            return;
        }
        this.loadJpeg(blob);
    }

    loadJpeg(blob) {
        this.jpegLoading = true;
        const url = URL.createObjectURL(blob);
        if (this.jpegUrl)
            URL.revokeObjectURL(this.jpegUrl);
        this.jpegUrl = url;
        this.image.src = url;
    }

    jpegLoaded() {
        this.jpegLoading = false;
        this.image.hidden = false;
        this.video.hidden = true;
        const next = this.jpegNext;
        this.jpegNext = null;
        if (next)
            this.loadJpeg(next);
    }
}
