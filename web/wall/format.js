// What a tile says of a seek: a moment, or a distance from what plays.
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

// An absolute seek names a moment (shown in the browser's time zone); the
// others a distance from what plays.
export function seekText(seek) {
    if (!seek)
        return "";
    if (seek.mode === "Absolute") {
        const when = new Date(seek.seconds * 1000 + seek.milliseconds);
        return `from ${when.toLocaleString(undefined, { dateStyle: "medium", timeStyle: "medium" })}`;
    }
    const [arrow, word] = { Backward: ["◀◀", "back"], Forward: ["▶▶", "ahead"] }[seek.mode] ?? [seek.mode, ""];
    return `${arrow} ${durationText(seek.seconds)} ${word}`.trim();
}
