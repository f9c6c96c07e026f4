// The logged-in person, on a server with operator accounts: their name and
// the logout button ([data-logout]) in the top bar. A server without
// accounts has no /session, and the bar stays as it is.
import { fetchWithToken } from "./access-token.js";

export async function showSession() {
    const form = document.getElementById("logout");
    const reply = await fetchWithToken("/session").catch(() => null);
    if (!reply || !reply.ok || !form)
        return;
    const who = await reply.json();
    if (who.role === "token")
        return;
    document.getElementById("session-user").textContent = `${who.user} (${who.role})`;
    form.hidden = false;
}
