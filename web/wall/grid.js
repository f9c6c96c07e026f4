// The grid a pattern set shows, as the station reports it with the set
// ({x, y}: columns by rows, positions D1, D2, ... filled row by row; the
// station's table is the one the pad's layouts use). A type without a grid
// gives 0 by 0.
export function gridOf(grid) {
    return { x: grid?.x ?? 0, y: grid?.y ?? 0 };
}

// The positions a grid shows, in order.
export function positionsOf({ x, y }) {
    return Array.from({ length: x * y }, (_, i) => `D${i + 1}`);
}

// Position names in their numeric order (D2 before D10).
export function byPosition(a, b) {
    return Number(a.slice(1)) - Number(b.slice(1));
}
