// The pictures of a station's wall page: the last picture each playing
// position has shown, for the page to refresh a few times a second.
#pragma once

#include "webserver/WebServer.h"

namespace kx::station {

class Station;

// GET /wall/picture?set=<pattern set>&position=<Dn> answers the position's
// last picture as image/jpeg (320x240); 404 when the station plays no video
// or the position has no picture yet. Other query keys (a counter that keeps
// a browser from reusing a picture) are ignored. The station outlives the
// server.
void addWallPictures(web::WebServer& server, const Station& station);

} // namespace kx::station
