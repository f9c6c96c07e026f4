// Which pad page shows what, and the skip of a page that falls behind.
#include "web/PadMedia.h"

#include "web/MediaMessage.h"

namespace kx::host {
namespace {

// A pad's page shows one set: sixteen positions at most.
constexpr size_t kMaxShown = 16;
// Unsent bytes past which a page's pictures are skipped (till the next it can
// start at) rather than queued: well below the server's limit, so a slow
// page loses pictures, not its socket.
constexpr size_t kBehindBytes = size_t{2} * 1024 * 1024;

// Takes "D1" to "D16" and nothing else. "D0" and "D07" fail on the leading zero, and "D17" passes
// the digit checks but fails the range. The length check comes first, so std::stoi gets one or two
// digits and cannot throw.
bool isPosition(const std::string& position) {
    if (position.size() < 2 || position.size() > 3 || position[0] != 'D')
        return false;
    const std::string digits = position.substr(1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0')
        return false;
    const int number = std::stoi(digits);
    return number >= 1 && number <= 16;
}

} // namespace

void PadMedia::onShown(const std::string& pad, ShownListener listener) {
    listeners_[pad] = std::move(listener);
}

// A pad not counted yet gets the shared empty set, so the result can be a reference in either
// case.
const PadMedia::Shown& PadMedia::shownOf(const std::string& pad) const {
    static const Shown none;
    const auto found = shown_.find(pad);
    return found == shown_.end() ? none : found->second;
}

// A new page shows nothing yet, so no recount is needed; its first show() brings its positions in.
void PadMedia::opened(const std::shared_ptr<web::WebSocketSession>& session,
                      const std::string& pad) {
    pages_[session.get()] = {session, pad, {}};
}

void PadMedia::closed(web::WebSocketSession& session) {
    const auto found = pages_.find(&session);
    if (found == pages_.end())
        return;
    // Copied before the erase, because recount() needs the pad's name after the page's entry is
    // gone.
    const std::string pad = found->second.pad;
    pages_.erase(found);
    recount(pad);
}

void PadMedia::show(web::WebSocketSession& session, const nlohmann::json& message) {
    const nlohmann::json& positions = message.at("positions");
    if (!positions.is_array() || positions.size() > kMaxShown)
        throw web::WebMessageError("\"positions\" must be a list of at most " +
                                   std::to_string(kMaxShown));
    const auto found = pages_.find(&session);
    if (found == pages_.end())
        return;
    Page& page = found->second;
    // Built aside and put in place only when the whole list has been read: an entry that throws
    // leaves the page showing what it did before.
    std::map<Key, Watch> shown;
    for (const nlohmann::json& entry : positions) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
            !entry[1].is_string())
            throw web::WebMessageError("a position must be [set, position]");
        Key key{entry[0].get<std::string>(), entry[1].get<std::string>()};
        if (!isPosition(key.second))
            continue;
        // A position the page already showed keeps its Watch, so its stream runs on without a
        // second init segment or a new wait. The lookup must come before the key is moved from.
        const auto kept = page.shown.find(key);
        shown.emplace(std::move(key), kept != page.shown.end() ? kept->second : Watch{});
    }
    page.shown = std::move(shown);
    recount(page.pad);
}

// Takes the union over the pad's pages. If two pages show D1 and one closes, the union is the same
// and the listener is not called.
void PadMedia::recount(const std::string& pad) {
    Shown shown;
    for (const auto& [address, page] : pages_)
        if (page.pad == pad)
            for (const auto& [key, watch] : page.shown)
                shown.insert(key);
    Shown& told = shown_[pad];
    if (shown == told)
        return;
    // Init segments of positions no longer shown are dropped, as deliver() stops renewing them and
    // a later viewer would start with an outdated one. This reads the new set, so it must run
    // before the move below.
    std::erase_if(inits_[pad], [&](const auto& init) { return !shown.contains(init.first); });
    told = std::move(shown);
    if (const auto listener = listeners_.find(pad);
        listener != listeners_.end() && listener->second)
        listener->second(told);
}

void PadMedia::deliver(const std::string& pad, std::string_view bytes) {
    const auto message = readMediaMessage(bytes);
    if (!message)
        return;
    const Key key{message->set, message->position};
    if (!shownOf(pad).contains(key))
        return;
    const bool init = message->kind == MediaMessage::Kind::Init;
    if (init)
        inits_[pad][key] = std::string(bytes);
    const std::string* lastInit = nullptr;
    if (const auto inits = inits_.find(pad); inits != inits_.end())
        if (const auto found = inits->second.find(key); found != inits->second.end())
            lastInit = &found->second;
    for (auto& [address, page] : pages_) {
        const auto found = page.pad == pad ? page.shown.find(key) : page.shown.end();
        if (found == page.shown.end())
            continue;
        Watch& watch = found->second;
        // An init segment goes out even to a page that is behind: skipping it would leave hasInit
        // standing for the earlier stream.
        if (init) {
            // A stream that (re)starts: the page resets the tile and waits
            // for the key frame that follows.
            watch = {.hasInit = true, .waits = true};
            page.session->sendBinary(std::string(bytes));
            continue;
        }
        const bool behind = page.session->queuedBytes() > kBehindBytes;
        // Once behind, a page stays skipped after its queue drains, until a message that starts a
        // picture comes. With 3 MiB unsent a message is dropped; at 0 bytes the next one still is,
        // unless startsPicture is set.
        if (behind || (watch.waits && !message->startsPicture)) {
            watch.waits = true;
            continue;
        }
        // A page that joins a running stream gets the stored init segment here, right before the
        // first fragment it can start at.
        if (message->kind == MediaMessage::Kind::Fragment && !watch.hasInit) {
            if (lastInit == nullptr)
                continue; // the next stream start brings one
            page.session->sendBinary(*lastInit);
            watch.hasInit = true;
        }
        watch.waits = false;
        page.session->sendBinary(std::string(bytes));
    }
}

// What the pages show stays as it is, so the listener is not told and media of the new station is
// accepted at once. Each Watch starts over, so no fragment goes out on the strength of the old
// station's init segment.
void PadMedia::forget(const std::string& pad) {
    inits_.erase(pad);
    for (auto& [address, page] : pages_)
        if (page.pad == pad)
            for (auto& [key, watch] : page.shown)
                watch = {};
}

} // namespace kx::host
