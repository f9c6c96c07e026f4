// The page's access token. The printed address carries it in its fragment
// (#token=...), which no request sends; the page keeps it in sessionStorage
// (its own origin, port included) and takes it out of the address bar at
// once, so it stays out of history and bookmarks. It travels only with this
// page's own requests for data: as "Authorization: Bearer" on fetches and
// as the subprotocol offer "token.<token>" on WebSockets. Never a cookie:
// cookies ignore the port, so every other program on the host would get it.
const KEY = "screendeck-token";

function takeFromAddress() {
    const fragment = new URLSearchParams(location.hash.slice(1));
    const token = fragment.get("token");
    if (token === null)
        return;
    sessionStorage.setItem(KEY, token);
    fragment.delete("token");
    const rest = fragment.toString();
    history.replaceState(history.state, "", `${location.pathname}${location.search}${rest ? `#${rest}` : ""}`);
}

takeFromAddress();

export function accessToken() {
    return sessionStorage.getItem(KEY) ?? "";
}

// fetch with the token. A page opened after a login has none: its session
// cookie goes with the request instead.
export function fetchWithToken(url, init = {}) {
    const headers = new Headers(init.headers);
    if (accessToken())
        headers.set("Authorization", `Bearer ${accessToken()}`);
    return fetch(url, { ...init, headers });
}

// The subprotocols a WebSocket offers: the server answers "screendeck".
export function socketProtocols() {
    return accessToken() ? ["screendeck", `token.${accessToken()}`] : ["screendeck"];
}
