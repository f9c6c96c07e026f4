// A connection to the station that asked `@media "<token>"`: it takes the
// media of the positions it names as a wall page does (see WallMedia.h), on
// its line connection. It sends lines of the wall page's "show" messages
// (JSON); the station sends each binary message as one line of base64
// (net/MediaLine.h). This is how a host shows a pad's pages the video of its
// station, which it reaches only by the pad's pin.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/LineConnection.h"
#include "station/WallMedia.h"
#include "webserver/WebServer.h"

namespace kx::station {

// On the loop's thread; the connection and the media outlive it. Its owner
// makes it in a shared_ptr and hands that to the media's opened(), and calls
// closed() before it lets go.
class MediaViewer final : public web::WebSocketSession {
public:
    MediaViewer(net::LineConnection& connection, WallMedia& media);
    ~MediaViewer() override;
    MediaViewer(const MediaViewer&) = delete;
    MediaViewer& operator=(const MediaViewer&) = delete;

    // A line from the viewer: what it shows. A line that is no "show"
    // message drops the connection.
    void line(std::string_view line);

    void send(std::string text) override;
    void sendBinary(std::string bytes) override;
    size_t queuedBytes() const override { return connection_.bufferedOutput(); }
    void close() override { connection_.fail("media viewer closed"); }
    const web::WebRequest& request() const override { return request_; }
    const std::string& peer() const override { return connection_.peer(); }

private:
    net::LineConnection& connection_; // not owned
    WallMedia& media_;                // not owned
    web::WebRequest request_;         // a line connection has none: empty
};

} // namespace kx::station
