// The pad's link to its station as the host's metrics have it: up or down,
// and for how long, counted on between the host's messages.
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
        setInterval(() => this.show(), 1000);
    }

    // link: {up, changedAt, now} in unix seconds of the host's clock, or null.
    set(link) {
        // The host's own clock gives the age, so the page's clock does not matter.
        this.link = link && { up: link.up, age: link.now - link.changedAt, at: performance.now() };
        this.show();
    }

    show() {
        const element = this.element;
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
