// What the wall video tests read from a wall page: the media messages its
// socket receives, by position, and what its tiles present, read in the page
// itself (requestVideoFrameCallback, and the capture time in each picture's
// strip: 48 blocks along the bottom, milliseconds since the epoch, MSB left).

// Counts the binary messages a page receives, by set and position (the
// header of each: kind, position number, u16 name length, the set's name).
export function mediaOf(page) {
    const counts = new Map();
    page.on("websocket", (socket) => socket.on("framereceived", ({ payload }) => {
        if (typeof payload === "string" || payload.length < 4)
            return;
        const length = payload.readUInt16BE(2);
        const key = `${payload.subarray(4, 4 + length).toString("utf8")}\nD${payload[1]}`;
        counts.set(key, (counts.get(key) ?? 0) + 1);
    }));
    return {
        count: (set, position) => counts.get(`${set}\n${position}`) ?? 0,
        total: () => [...counts.values()].reduce((a, b) => a + b, 0),
    };
}

// For each position (the tile is `${tilePrefix}${position}"]`), over ms:
// the frame callbacks that ran ("frames"), the pictures the player put on
// the screen meanwhile ("shown": the growth of the callbacks' presentedFrames
// count; one callback runs per rendering of the page, and a page rendered
// less often than the video's rate sees two pictures in one),
// how many showed distinct capture times, the oldest picture's age at its
// presentation (ms), and every age. The strip is read from every
// ageEvery-th callback only (reading a picture back costs the page more
// than showing it).
export async function presentedFrames(page, tilePrefix, positions, ms, { ageEvery = 1 } = {}) {
    return page.evaluate(async ({ tilePrefix, positions, ms, ageEvery }) => {
        const readStrip = (video, canvas) => {
            const width = video.videoWidth;
            const height = video.videoHeight;
            if (width === 0)
                return null;
            // The middle row of the strip only: cheap enough for every frame of 16 tiles.
            const row = height - Math.floor(Math.floor(height / 20) / 2) - 1;
            canvas.width = width;
            canvas.height = 1;
            const context = canvas.getContext("2d", { willReadFrequently: true });
            context.drawImage(video, 0, row, width, 1, 0, 0, width, 1);
            const pixels = context.getImageData(0, 0, width, 1).data;
            let value = 0;
            for (let block = 0; block < 48; block++) {
                const middle = Math.floor((Math.floor(block * width / 48) + Math.floor((block + 1) * width / 48)) / 2);
                value = value * 2 + (pixels[middle * 4] > 125 ? 1 : 0);
            }
            return value;
        };
        const results = positions.map((position) => {
            const video = document.querySelector(`${tilePrefix}${position}"] video.tile-picture`);
            const result = { frames: 0, shown: 0, distinct: 0, maxAge: 0, ages: [] };
            if (!video || video.hidden)
                return { result, done: Promise.resolve() };
            const canvas = document.createElement("canvas");
            const seen = new Set();
            const end = performance.now() + ms;
            let first = null; // presentedFrames at the first callback
            const done = new Promise((resolve) => {
                const onFrame = (now, frame) => {
                    if (performance.now() > end)
                        return resolve();
                    first ??= frame.presentedFrames;
                    result.frames += 1;
                    result.shown = frame.presentedFrames - first;
                    const captured = result.frames % ageEvery === 0 ? readStrip(video, canvas) : null;
                    if (captured !== null) {
                        const age = performance.timeOrigin + frame.expectedDisplayTime - captured;
                        result.ages.push(age);
                        result.maxAge = Math.max(result.maxAge, age);
                        seen.add(captured);
                    }
                    result.distinct = seen.size;
                    video.requestVideoFrameCallback(onFrame);
                };
                video.requestVideoFrameCallback(onFrame);
                setTimeout(resolve, ms + 100);
            });
            return { result, done };
        });
        await Promise.all(results.map((r) => r.done));
        return results.map((r) => r.result);
    }, { tilePrefix, positions, ms, ageEvery });
}
