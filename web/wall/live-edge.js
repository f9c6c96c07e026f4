// How a live tile keeps to the newest picture it has: a newcomer, or a tile
// far behind, jumps to it (a jump costs a stall: the player decodes again
// from the key frame before it); a tile a little behind plays faster until
// it is close again, faster the further it is.

// The newest picture is this far before the end of what is buffered (one
// picture at 25 fps).
export const LEAD_S = 0.04;
// Behind by more than this, a tile jumps: every picture skipped is one the
// operator never sees, so only when catching up would take too long.
export const MAX_BEHIND_S = 1;
// Behind by more than this, a tile plays faster: CATCH_UP_RATE, or
// FAST_CATCH_UP_RATE beyond FAST_CATCH_UP_S.
export const CATCH_UP_S = 0.2;
export const CATCH_UP_RATE = 1.1;
export const FAST_CATCH_UP_S = 0.4;
export const FAST_CATCH_UP_RATE = 1.25;

// { seekTo: a time or null, rate } for a tile at currentTime whose buffer
// begins at bufferedFrom and whose newest range runs from start to end;
// started: it was placed since its stream began. A tile before its buffer
// has nothing to play; the small gaps between later ranges the player steps
// over itself, and jumping at each would skip pictures for nothing.
export function followLive({ started, currentTime, bufferedFrom, start, end }) {
    const behind = end - currentTime;
    if (!started || behind > MAX_BEHIND_S || currentTime < bufferedFrom)
        return { seekTo: Math.max(start, end - LEAD_S), rate: 1 };
    const rate = behind > FAST_CATCH_UP_S ? FAST_CATCH_UP_RATE : behind > CATCH_UP_S ? CATCH_UP_RATE : 1;
    return { seekTo: null, rate };
}
