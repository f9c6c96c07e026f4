// The pad's link to its station as the host's metrics have it: up or down,
// and for how long, counted on between the host's messages; and what the
// host's watch of the station says when it is not there: offline, or why
// the station refused or could not be reached.
export function span(seconds) {
    if (seconds < 60)
        return `${seconds} s`;
    if (seconds < 3600)
        return `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
    return `${Math.floor(seconds / 3600)} h ${Math.floor(seconds / 60) % 60} min`;
}

export class StationLinkView {
    constructor(element) {
        this.element = element;
        this.link = null;
        this.station = null; // {state, reason} from the host's watch
        this.hostGone = false;
        setInterval(() => this.show(), 1000);
    }

    // link: {up, changedAt, now} in unix seconds of the host's clock, or null.
    set(link) {
        // The host's own clock gives the age, so the page's clock does not matter.
        this.link = link && { up: link.up, age: link.now - link.changedAt, at: performance.now() };
        this.show();
    }

    // wall: the host's "wall" message, or null.
    setStation(wall) {
        this.station = wall && { state: wall.station, reason: wall.reason };
        this.show();
    }

    // Without its host the page knows nothing of the station.
    setHostGone(gone) {
        this.hostGone = gone;
        this.show();
    }

    show() {
        const element = this.element;
        const station = this.station?.state ?? "none";
        element.dataset.station = this.hostGone ? "unknown" : station;
        if (this.hostGone) {
            element.dataset.link = "unknown";
            element.textContent = "station unknown";
            element.title = "the host is gone: nothing is known of the station";
            return;
        }
        const trouble = {
            offline: "station offline",
            refused: "station refused the link",
            unreachable: "station unreachable",
            withheld: "wall not shown: no right to see it",
        }[station];
        if (trouble) {
            element.dataset.link = "down";
            const reason = this.station.reason;
            element.textContent = reason ? `${trouble}: ${reason}` : trouble;
            element.title = "as the station or the connection to it told the host";
            return;
        }
        if (!this.link) {
            element.dataset.link = "none";
            element.textContent = "no station yet";
            return;
        }
        const seconds = Math.max(0, Math.floor(this.link.age + (performance.now() - this.link.at) / 1000));
        element.dataset.link = this.link.up ? "up" : "down";
        element.dataset.seconds = String(seconds);
        element.textContent = `${this.link.up ? "station linked" : "station not linked"} · ${span(seconds)}`;
        element.title = this.link.up ? "linked to its station for this long" : "without its station for this long";
    }
}
