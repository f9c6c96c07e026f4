// The wall page's routes and the feed that follows the station's changes.
#include "station/web/StationWall.h"

#include <log4cplus/loggingmacros.h>

#include "metrics/MetricsRoutes.h"
#include "station/Station.h"
#include "station/StationLog.h"
#include "station/StationReport.h"

namespace kx::station {

namespace {

constexpr const char* kPagePath = "wall/";
// How soon a page left behind is offered the latest snapshot again.
constexpr std::chrono::milliseconds kCatchUpDelay{50};

} // namespace

StationWall::StationWall(boost::asio::io_context& io, Station& station, WallOptions options)
    : station_(station), name_(std::move(options.stationName)), server_(io, options.server),
      pageBudget_(options.server.maxQueuedBytes), catchUpTimer_(io) {
    server_.addRoute("/wall/state", [this](const web::WebRequest& request) {
        if (!maySee(request, "state"))
            return web::WebReply{403, "text/plain; charset=utf-8", "no right on this wall\n"};
        return web::WebReply{200, "application/json", reportLine(snapshot())};
    });
    server_.setPageGuard(
        [this](const web::WebRequest& request) { return maySee(request, "page"); });
    web::WebSocketRoute feed;
    feed.onOpen = [this](const std::shared_ptr<web::WebSocketSession>& session) {
        if (!maySee(session->request(), "feed")) {
            session->close();
            return;
        }
        LOG4CPLUS_DEBUG(stationLogger(), "wall page " << session->peer() << " opened");
        feeds_.emplace(session.get(), session);
        nlohmann::json message = snapshot();
        // What every open page has now; publish compares the next state with it.
        lastState_ = reportLine(message["state"]);
        lastSnapshot_ = reportLine(message);
        // Its first message, whatever its size: nothing is queued before it.
        session->send(lastSnapshot_);
        station_.media().opened(session);
    };
    feed.onMessage = [this](web::WebSocketSession& session, const nlohmann::json& message) {
        if (feeds_.count(&session) != 0)
            station_.media().message(session, message);
    };
    feed.onClose = [this](web::WebSocketSession& session) {
        station_.media().closed(session);
        feeds_.erase(&session);
        behind_.erase(&session);
    };
    server_.addWebSocket("/wall/feed", std::move(feed));
    metrics::addMetricsRoutes(server_, station_.metrics().program());
    watching_ = station_.watch([this] { publish(); });
}

// The server closes its pages without telling: the station's media forgets them here.
StationWall::~StationWall() {
    for (const auto& [address, session] : feeds_)
        station_.media().closed(*session);
}

bool StationWall::maySee(const web::WebRequest& request, const std::string& what) const {
    // The token (a kiosk screen, a tool) sees the wall; an account needs its right.
    if (!request.account || request.account->maySeeWall(name_))
        return true;
    server_.recordRefusal(request, "", name_, what, "no right on this wall");
    return false;
}

std::string StationWall::url() const { return server_.url(kPagePath); }

std::string StationWall::wallLine() const { return "wall " + name_ + ": " + url(); }

nlohmann::json StationWall::snapshot() const {
    return {
        {"type", "snapshot"},
        {"station", name_},
        {"revision", station_.revision()},
        {"state", text_.textsToPage(station_.report(LoginFields::Omitted))},
    };
}

void StationWall::publish() {
    if (feeds_.empty())
        return;
    nlohmann::json message = snapshot();
    // A burst may change nothing a page shows (a pad subscribing again).
    std::string state = reportLine(message["state"]);
    if (state == lastState_)
        return;
    lastState_ = std::move(state);
    lastSnapshot_ = reportLine(message);
    for (const auto& [address, session] : feeds_)
        deliver(session);
    catchUp();
}

void StationWall::deliver(const std::shared_ptr<web::WebSocketSession>& session) {
    const size_t queued = session->queuedBytes();
    // A page with a backlog would be dropped for this one; what it still
    // takes is out of date anyway, so it gets the latest once it has room.
    if (queued > 0 && queued + lastSnapshot_.size() > pageBudget_) {
        behind_.insert_or_assign(session.get(), session);
        return;
    }
    behind_.erase(session.get());
    session->send(lastSnapshot_);
}

void StationWall::catchUp() {
    if (behind_.empty() || catchUpTimer_.isPending())
        return;
    catchUpTimer_.start(kCatchUpDelay, [this] {
        const auto pages = behind_;
        for (const auto& [address, page] : pages)
            if (const auto session = page.lock())
                deliver(session);
            else
                behind_.erase(address);
        catchUp();
    });
}

} // namespace kx::station
