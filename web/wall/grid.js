// Pattern types and the grids they stand for: x columns by y rows, positions
// D1, D2, ... filled row by row. A type without a grid gives 0 by 0.
const GRIDS = {
    "1x1": [1, 1],
    "2x2": [2, 2],
    "3x3": [3, 3],
    "4x4": [4, 4],
    "3x2": [3, 2],
    "4x3": [4, 3],
    "5x3": [5, 3],
};

export function gridOf(patternType) {
    const [x, y] = GRIDS[patternType] ?? [0, 0];
    return { x, y };
}

// The positions a grid shows, in order.
export function positionsOf({ x, y }) {
    return Array.from({ length: x * y }, (_, i) => `D${i + 1}`);
}

// Position names in their numeric order (D2 before D10).
export function byPosition(a, b) {
    return Number(a.slice(1)) - Number(b.slice(1));
}
