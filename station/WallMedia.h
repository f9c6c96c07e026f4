// The video of a wall page, on the page's one WebSocket beside the station's
// snapshots: the page says which positions it shows, the station sends each
// of them its media as binary messages, and nothing for any other position.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "station/video/VideoWall.h"
#include "webserver/PageText.h"
#include "webserver/WebServer.h"

namespace kx::station {

// A page sends
//   {"type": "show", "positions": [["<pattern set>", "D<n>"], ...]}
// whenever what it shows changes (an empty list while the page is hidden);
// names as the page has them from the snapshots. Each position newly shown
// gets at once what it needs to start (the init segment and the pictures
// since the last key frame, or the last JPEG picture), then every picture as
// it comes. A binary message is
//   u8 kind (1 init segment, 2 MP4 fragment of one picture, 3 JPEG picture),
//   u8 position number (1-16), u16 length of the set's name (big-endian),
//   the name (UTF-8, as in the snapshots),
//   for an init segment: u8 length of the codec string, the string
//   ("avc1.PPCCLL"), then the payload.
// A page whose socket falls behind skips pictures until the next key frame.
//
// On the loop's thread; the video wall (null: the station plays no video)
// outlives it.
class WallMedia {
public:
    WallMedia(video::VideoWall* wall, const web::PageText& text);
    ~WallMedia();
    WallMedia(const WallMedia&) = delete;
    WallMedia& operator=(const WallMedia&) = delete;

    void opened(const std::shared_ptr<web::WebSocketSession>& session);
    void closed(web::WebSocketSession& session);
    // Throws web::WebMessageError for a message it cannot take.
    void message(web::WebSocketSession& session, const nlohmann::json& message);

private:
    // The set's name as stations have it, and the position.
    using Key = std::pair<std::string, std::string>;
    struct Watch {
        bool waitsForKey = true; // nothing sent yet, or pictures skipped
        // The position number and the set's name as every message of the
        // position carries them, made once (the page's name of a set is a
        // conversion); empty when the name is too long to send.
        std::string address;
    };
    struct Page {
        std::shared_ptr<web::WebSocketSession> session;
        std::map<Key, Watch, std::less<>> shown;
    };

    Watch watchOf(const Key& key) const;
    void onChunk(std::string_view set, std::string_view position, const video::MediaChunk& chunk);
    static void forward(Page& page, Watch& watch, const video::MediaChunk& chunk);

    video::VideoWall* wall_;
    const web::PageText& text_;
    std::map<const web::WebSocketSession*, Page> pages_;
};

} // namespace kx::station
