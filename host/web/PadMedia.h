// The video of pad pages: each page says which positions of its pad's
// station it shows, the host relays the station's media for the pad, and
// each page gets the media of its own positions only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "webserver/WebServer.h"

namespace kx::host {

// A page sends {"action": "show", "positions": [["<pattern set>", "D<n>"], ...]}
// whenever what it shows changes (an empty list while it is hidden), names
// as it has them in the "wall" messages. Media messages reach it as binary
// messages in the station's wall format (station/WallMedia.h). A page whose
// socket falls behind skips pictures until the next one a player can start
// at, rather than have them pile up in the host.
//
// On the loop's thread.
class PadMedia {
public:
    // (set, position) pairs, names as pages have them (the station's feed
    // takes them so too).
    using Shown = std::set<std::pair<std::string, std::string>>;
    using ShownListener = std::function<void(const Shown& shown)>;

    // Told what the pad's pages show together, whenever that changes.
    void onShown(const std::string& pad, ShownListener listener);
    const Shown& shownOf(const std::string& pad) const;

    void opened(const std::shared_ptr<web::WebSocketSession>& session, const std::string& pad);
    void closed(web::WebSocketSession& session);
    // Throws web::WebMessageError for a message it cannot take.
    void show(web::WebSocketSession& session, const nlohmann::json& message);

    // One media message of the pad's station, for the pad's pages that show it.
    void deliver(const std::string& pad, std::string_view message);
    // The pad's station changed: what came of the last one is forgotten.
    void forget(const std::string& pad);

private:
    using Key = std::pair<std::string, std::string>;
    struct Watch {
        bool hasInit = false; // the stream's init segment was sent
        bool waits = true;    // for a picture a player can start at
    };
    struct Page {
        std::shared_ptr<web::WebSocketSession> session;
        std::string pad;
        std::map<Key, Watch> shown;
    };

    // Tells the pad's listener when its pages now show something else.
    void recount(const std::string& pad);

    std::map<const web::WebSocketSession*, Page> pages_;
    std::map<std::string, Shown> shown_; // pad -> what its pages show
    // pad -> the last init segment of each position shown: a page that
    // starts to show a position the host relays already starts with it.
    std::map<std::string, std::map<Key, std::string>> inits_;
    std::map<std::string, ShownListener> listeners_;
};

} // namespace kx::host
