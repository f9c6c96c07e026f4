// The wall page's picture route.
#include "station/web/WallPictures.h"

#include "station/Station.h"

namespace kx::station {

// Registers one handler that holds the station by reference and looks the player up afresh on each
// request, so nothing is kept between requests.
void addWallPictures(web::WebServer& server, const Station& station) {
    server.addRoute("/wall/picture", [&station](const web::WebRequest& request) {
        const auto set = request.query.find("set");
        const auto position = request.query.find("position");
        // Order matters: video() and both iterators are dereferenced only once the checks before
        // them have passed.
        const video::PositionPlayer* player =
            station.video() == nullptr || set == request.query.end() ||
                    position == request.query.end()
                ? nullptr
                : station.video()->player(set->second, position->second);
        const auto picture = player != nullptr ? player->picture() : nullptr;
        if (!picture)
            return web::WebReply{404, "text/plain; charset=utf-8", "no picture"};
        return web::WebReply{200, "image/jpeg", *picture};
    });
}

} // namespace kx::station
