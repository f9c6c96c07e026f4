// The media of a line connection: show lines in, base64 lines out.
#include "station/MediaViewer.h"

#include <nlohmann/json.hpp>

#include "net/MediaLine.h"

namespace kx::station {

MediaViewer::MediaViewer(net::LineConnection& connection, WallMedia& media)
    : connection_(connection), media_(media) {}

MediaViewer::~MediaViewer() = default;

void MediaViewer::line(std::string_view line) {
    const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    try {
        if (message.is_discarded())
            throw web::WebMessageError("a line that is not JSON");
        media_.message(*this, message);
    } catch (const web::WebMessageError& e) {
        connection_.fail(e.what());
    } catch (const nlohmann::json::exception& e) {
        connection_.fail(e.what());
    }
}

// The media feed carries no text: the station's state goes by @watch.
void MediaViewer::send(std::string) {}

void MediaViewer::sendBinary(std::string bytes) { connection_.send(net::mediaLine(bytes)); }

} // namespace kx::station
