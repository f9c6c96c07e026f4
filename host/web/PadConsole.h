// The browser face of a widget model: pad pages and their WebSockets. Every
// page open on a pad shows the same model, and what a person does on it comes
// back as the operator actions of the model, which the model sends on to the
// module as the widget service's events.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "net/OwnerGuard.h"
#include "telemetry/HostMetrics.h"
#include "web/PadMedia.h"
#include "webserver/PageText.h"
#include "webserver/WebServer.h"
#include "widgets/WidgetModel.h"

namespace kx::audit {
class AuditLog;
}

namespace kx::host {

enum class SourceList : int;
class DragSources;

// Serves "/pad/<pad>" (the page) and "/ws/pad?pad=<pad>" (its socket). A page
// gets a snapshot of the pad window at once and then every change, batched
// per turn of the loop. Messages, JSON:
//   to the page:  {"type":"snapshot", "pad", "focus", "widgets":[...], "cameras":[...],
//   "alarms":[...]}
//                 {"type":"widgets", "focus", "widgets":[...]}   (changed ones)
//                 {"type":"alarms", "alarms":[...]}
//                 {"type":"refused", "message"}                 (an action that could not be done)
//                 {"type":"link", "link"}   (the pad's link to its station changed)
//   "link" (also in the snapshot; null before the pad has a pin): {"up", "changedAt",
//   "now"}, unix seconds of the last change and of the message, as the host's metrics have them
//   "zone" (in the snapshot): {"name", "offset"} of the host's time zone, in which the
//   pad seeks and every time on the page is shown ("CET", "+01:00"); "shown" of an alarm is
//   its time there
//                 {"type":"wall", "wall"}   (what the pad's station shows; also in the snapshot,
//   null until known): {"station", "reason", "set", "layout", "tour", "tourStep",
//   "positions": {"D1": {"label", "play", "stream"}, ...}}; "station" is "withheld", and
//   nothing of the wall is in it, for an account with no right on the wall (the one chosen
//   in the pad's MonitorList): such a page gets no media of it either
//   from the page: {"action":"click"|"dblclick"|"focus", "widget"}
//                  {"action":"select", "widget", "index"}
//                  {"action":"set-date", "widget", "year", "month", "day"}
//                  {"action":"set-time", "widget", "hour", "minute", "second"}
//                  {"action":"now"}   (both pickers of the pad to the present)
//                  {"action":"drop", "widget", "camera"} or {..., "alarm"}
//                  {"action":"raiseAlarm"}, {"action":"resync"}
//                  {"action":"show", "positions"}   (see PadMedia.h; binary media back)
//                  {"action":"acknowledgeAlarm"|"clearAlarm", "alarm"}
//   "readOnly" (in the snapshot): the page's account may see the pad but not
//   drive it (a viewer); every action it sends is refused and audited. A page
//   whose account has no right on the pad is refused (403 for the page).
// A page acts only on widgets of its own pad. The pickers of a pad start at
// the present when its first page opens, unless a person set them before. Lives on the loop's
// thread; the server, the model, the host's metrics and the drag sources outlive it.
class PadConsole {
public:
    PadConsole(boost::asio::io_context& loop, web::WebServer& server, WidgetModel& model,
               HostMetrics& metrics);
    ~PadConsole();
    PadConsole(const PadConsole&) = delete;
    PadConsole& operator=(const PadConsole&) = delete;

    // Null: no drag sources shown.
    void setDragSources(DragSources* sources);
    // Every action a page asks for, done or refused, is recorded there; null:
    // none. Not owned; outlives this.
    void setAuditLog(audit::AuditLog* audit) { audit_ = audit; }

    // The address of the pad's page, with the access token.
    std::string padUrl(std::string_view pad) const;

    // What the pad's current station shows, for the pad's pages: kept for
    // pages opened later and sent to those open now, unless it is the same.
    void showWall(const std::string& pad, const nlohmann::json& wall);

    // The video of the pages: what they show, and the station's media for them.
    PadMedia& media() { return media_; }

private:
    struct Page {
        std::shared_ptr<web::WebSocketSession> session;
        std::string pad; // as the model names it (8-bit)
    };

    void open(const std::shared_ptr<web::WebSocketSession>& session);
    void act(web::WebSocketSession& session, const nlohmann::json& message);
    void perform(const Page& page, const std::string& action, const nlohmann::json& message);
    // refusal: empty when the action was done.
    void record(const web::WebSocketSession& session, const Page& page, const std::string& action,
                const nlohmann::json& message, const std::string& refusal) const;
    void closed(web::WebSocketSession& session);
    void widgetChanged(const WidgetModel::Widget& widget);
    void flush();
    void sendSources(SourceList list);
    // The page's pad, and whether its account may drive it.
    nlohmann::json snapshot(const Page& page) const;
    nlohmann::json camerasOf(const std::string& pad) const;
    nlohmann::json alarmsOf(const std::string& pad) const;
    nlohmann::json linkOf(const std::string& pad) const;
    // The pad's wall as the page's account may see it.
    nlohmann::json wallFor(const Page& page) const;
    // The wall the pad drives now: its monitor list's choice (the module
    // points the pad's pin at that station), empty when none.
    std::string wallNameOf(const std::string& pad) const;
    bool maySeeWall(const web::WebRequest& request, const std::string& wall) const;
    // The pad's monitor changed: each page gets the wall as its account may
    // see it, and a page that may not see the new one shows none of its media.
    void wallChosen(const std::string& pad);
    void linkChanged(const std::string& pad);
    // Sets the pad's date and time pickers to the present, in the host's zone.
    void pickersToNow(const std::string& pad);
    std::string focusOf(const std::string& pad) const;
    // The named widget of the page's pad, or throws WidgetActionError.
    std::string ownWidget(const Page& page, const nlohmann::json& message) const;

    web::WebServer& server_;           // not owned; outlives this
    WidgetModel& model_;               // not owned; outlives this
    HostMetrics& metrics_;             // not owned; outlives this
    DragSources* sources_ = nullptr;   // not owned; may be null
    audit::AuditLog* audit_ = nullptr; // not owned
    web::PageText text_;
    std::map<web::WebSocketSession*, Page> pages_;
    std::map<std::string, std::set<std::string>> pending_; // pad -> changed widgets
    struct ShownWall {       // NOLINT(bugprone-exception-escape): moving a json does not throw
        nlohmann::json wall; // as last shown
        std::string name;    // the wall it is of: the pad's choice when it came
    };
    std::map<std::string, ShownWall> walls_; // by pad
    std::set<std::string> pickersStarted_;   // pads whose pickers a page started at now
    PadMedia media_;
    bool flushPosted_ = false;
    Subscription subscription_;
    Subscription linkWatch_;
    net::OwnerGuard guard_; // socket callbacks and posted flushes find it gone with this
};

} // namespace kx::host
