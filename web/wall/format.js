// The texts and times a tile shows: distances, the picture's time, moments in
// the station's zone, seeks. Pure, so that they are tested apart from the page.
function twoDigits(n) {
    return String(n).padStart(2, "0");
}

// 300 -> "5:00", 3725 -> "1:02:05".
export function durationText(seconds) {
    const s = Math.abs(seconds);
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const rest = twoDigits(s % 60);
    return h > 0 ? `${h}:${twoDigits(m)}:${rest}` : `${m}:${rest}`;
}

// The picture's time of a position: live shows the present, paused is
// frozen, recorded video runs on at its rate from its anchor and never past now.
export function pictureTime(play, now) {
    if (!play || play.mode === "live" || play.time === null)
        return now;
    if (play.mode === "paused")
        return play.time;
    return Math.max(0, Math.min(play.time + play.rate * (now - play.since), now));
}

// A moment as the station's local date and time, with its zone's name.
export function stationTimeText(seconds, zone) {
    const options = { dateStyle: "medium", timeStyle: "medium" };
    const when = new Date(seconds * 1000);
    if (!zone?.name)
        return when.toLocaleString(undefined, options);
    try {
        return `${when.toLocaleString(undefined, { ...options, timeZone: zone.name })} ${zone.name}`;
    } catch {
        // A zone the browser does not know: its offset, read as UTC.
        const shifted = new Date((seconds + zone.offset) * 1000);
        return `${shifted.toLocaleString(undefined, { ...options, timeZone: "UTC" })} ${zone.abbreviation || zone.name}`;
    }
}

// A seek as asked for, at a position with no picture to place it: an
// absolute one names a moment (in the station's zone), the others a distance.
export function seekText(seek, zone) {
    if (seek.mode === "Absolute")
        return `from ${stationTimeText(seek.seconds + seek.milliseconds / 1000, zone)}`;
    const [arrow, word] = { Backward: ["◀◀", "back"], Forward: ["▶▶", "ahead"] }[seek.mode] ?? [seek.mode, ""];
    return `${arrow} ${durationText(seek.seconds)} ${word}`.trim();
}

// How far behind live the picture is; an absolute seek also names its moment.
export function behindText(seek, time, now, zone) {
    // Cameras take whole seconds: the fraction is the start's, not the distance asked for.
    const behind = `◀◀ ${durationText(Math.max(0, Math.floor(now - time)))} back from live`;
    return seek?.mode === "Absolute" ? `from ${stationTimeText(seek.seconds + seek.milliseconds / 1000, zone)} · ${behind}` : behind;
}
