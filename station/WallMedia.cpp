// Which page shows what, and the media messages.
#include "station/WallMedia.h"

#include "station/video/PositionNumber.h"

namespace kx::station {

namespace {

// Positions one page may ask for: every position of 64 full sets.
constexpr size_t kMaxShown = size_t{64} * 16;
// Unsent bytes past which a page's pictures are skipped (till a key frame)
// rather than queued: well below the server's limit, so a slow page loses
// pictures, not its socket.
constexpr size_t kBehindBytes = size_t{2} * 1024 * 1024;
// The name's length travels in two bytes, so this is the longest addressBytes can state.
constexpr size_t kMaxNameBytes = 0xffff;

uint8_t kindByte(video::MediaChunk::Kind kind) {
    switch (kind) {
    case video::MediaChunk::Kind::Init:
        return 1;
    case video::MediaChunk::Kind::Fragment:
        return 2;
    case video::MediaChunk::Kind::Jpeg:
        return 3;
    }
    return 0;
}

// What follows the kind byte in every message of the position.
std::string addressBytes(const std::string& pageSet, int position) {
    std::string out;
    out.reserve(3 + pageSet.size());
    out.push_back(static_cast<char>(position));
    // High byte first: a name of 300 bytes gives 1, then 44.
    out.push_back(static_cast<char>(pageSet.size() >> 8));
    out.push_back(static_cast<char>(pageSet.size() & 0xff));
    out += pageSet;
    return out;
}

// The payload runs to the message's end, so it carries no length. An Init for D3 of set "A" with
// an 11-byte codec is 1, 3, 0, 1, 'A', 11, the codec, then the bytes.
std::string mediaMessage(const std::string& address, const video::MediaChunk& chunk) {
    std::string out;
    out.reserve(2 + address.size() + chunk.codec.size() + chunk.bytes->size());
    out.push_back(static_cast<char>(kindByte(chunk.kind)));
    out += address;
    if (chunk.kind == video::MediaChunk::Kind::Init) {
        out.push_back(static_cast<char>(chunk.codec.size()));
        out += chunk.codec;
    }
    out += *chunk.bytes;
    return out;
}

} // namespace

// The listener captures this, so the object must stay where it is while the wall can call it.
// Without a wall, pages are still tracked but get no media.
WallMedia::WallMedia(video::VideoWall* wall, const web::PageText& text) : wall_(wall), text_(text) {
    if (wall_ != nullptr)
        wall_->setMediaListener(
            [this](std::string_view set, std::string_view position,
                   const video::MediaChunk& chunk) { onChunk(set, position, chunk); });
}

WallMedia::~WallMedia() {
    if (wall_ != nullptr)
        wall_->setMediaListener(nullptr);
}

void WallMedia::opened(const std::shared_ptr<web::WebSocketSession>& session) {
    // The key is the session's address; the shared pointer beside it keeps the session alive, so
    // no other session can take that address until closed erases the entry.
    pages_[session.get()].session = session;
}

void WallMedia::closed(web::WebSocketSession& session) { pages_.erase(&session); }

// Each "show" replaces the page's whole list. The list is built aside first, so a bad entry throws
// with the old one still in force.
void WallMedia::message(web::WebSocketSession& session, const nlohmann::json& message) {
    if (!message.is_object() || message.value("type", "") != "show")
        throw web::WebMessageError("a message that is not \"show\"");
    const nlohmann::json& positions = message.at("positions");
    if (!positions.is_array() || positions.size() > kMaxShown)
        throw web::WebMessageError("\"positions\" must be a list of at most " +
                                   std::to_string(kMaxShown));
    const auto found = pages_.find(&session);
    if (found == pages_.end())
        return;
    Page& page = found->second;
    std::map<Key, Watch, std::less<>> shown;
    for (const nlohmann::json& entry : positions) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
            !entry[1].is_string())
            throw web::WebMessageError("a position must be [set, position]");
        Key key{text_.fromPage(entry[0].get_ref<const std::string&>()),
                entry[1].get<std::string>()};
        if (video::positionNumber(key.second) == 0)
            continue;
        const auto kept = page.shown.find(key);
        // A position shown before keeps its watch, and with it whether it still waits for a key
        // frame.
        Watch watch = kept != page.shown.end() ? kept->second : watchOf(key);
        shown.emplace(std::move(key), std::move(watch));
    }
    // Positions shown anew start at once with what their players keep.
    std::map<Key, Watch, std::less<>> before;
    before.swap(page.shown);
    // Installed before the replay, because forward changes the watches in this map. Going from D1,
    // D2 to D2, D3 replays D3 alone; D2 runs on and D1 gets nothing more.
    page.shown = std::move(shown);
    if (wall_ == nullptr)
        return;
    for (auto& entry : page.shown) {
        if (before.contains(entry.first))
            continue;
        const Key& key = entry.first;
        Watch& watch = entry.second;
        const video::PositionPlayer* player = wall_->player(key.first, key.second);
        if (player != nullptr)
            player->replay([&](const video::MediaChunk& chunk) { forward(page, watch, chunk); });
    }
}

WallMedia::Watch WallMedia::watchOf(const Key& key) const {
    Watch watch;
    const std::string pageSet = text_.toPage(key.first);
    // A longer name leaves the address empty, and forward then sends nothing for the position.
    if (pageSet.size() <= kMaxNameBytes)
        watch.address = addressBytes(pageSet, video::positionNumber(key.second));
    return watch;
}

void WallMedia::onChunk(std::string_view set, std::string_view position,
                        const video::MediaChunk& chunk) {
    for (auto& [address, page] : pages_) {
        const auto watch = page.shown.find(std::make_pair(std::string(set), std::string(position)));
        if (watch != page.shown.end())
            forward(page, watch->second, chunk);
    }
}

void WallMedia::forward(Page& page, Watch& watch, const video::MediaChunk& chunk) {
    using Kind = video::MediaChunk::Kind;
    // Measured per page, so a slow one does not hold back the others.
    const bool behind = page.session->queuedBytes() > kBehindBytes;
    if (chunk.kind == Kind::Init) {
        // A stream that (re)starts: the page resets the tile and waits for
        // the key frame that follows.
        watch.waitsForKey = true;
    } else if (behind || (watch.waitsForKey && !chunk.keyFrame)) {
        // Once one picture is dropped, later ones that build on it are dropped too, even after the
        // queue drains, until a key frame arrives while the page is not behind. An Init passes
        // regardless of the queue.
        watch.waitsForKey = true;
        return;
    } else {
        watch.waitsForKey = false;
    }
    if (watch.address.empty())
        return;
    page.session->sendBinary(mediaMessage(watch.address, chunk));
}

} // namespace kx::station
