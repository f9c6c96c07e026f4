// How a live tile keeps to the newest picture it has: a newcomer, or a tile
// far behind, jumps to it (a jump costs a stall: the player decodes again
// from the key frame before it); a tile a little behind plays faster until
// it is close again, faster the further it is.

// The newest picture is this far before the end of what is buffered (one
// picture at 25 fps).
export const LEAD_S = 0.04;
// Behind by more than this, a tile jumps.
export const MAX_BEHIND_S = 0.8;
// Behind by more than this, a tile plays faster: CATCH_UP_RATE, or
// FAST_CATCH_UP_RATE beyond FAST_CATCH_UP_S.
export const CATCH_UP_S = 0.2;
export const CATCH_UP_RATE = 1.1;
export const FAST_CATCH_UP_S = 0.4;
export const FAST_CATCH_UP_RATE = 1.25;

// { seekTo: a time or null, rate } for a tile at currentTime whose newest
// buffered range runs from start to end (a tile before it would stall at the
// gap); started: it was placed since its stream began.
export function followLive({ started, currentTime, start, end }) {
    const behind = end - currentTime;
    if (!started || behind > MAX_BEHIND_S || currentTime < start)
        return { seekTo: Math.max(start, end - LEAD_S), rate: 1 };
    const rate = behind > FAST_CATCH_UP_S ? FAST_CATCH_UP_RATE : behind > CATCH_UP_S ? CATCH_UP_RATE : 1;
    return { seekTo: null, rate };
}
