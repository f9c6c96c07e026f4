// Pad pages: snapshots, batched changes, and a person's actions on the model.
#include "web/PadConsole.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audit/AuditLog.h"
#include "net/NetLog.h"
#include "shell/HostLog.h"
#include "web/DragSources.h"
#include "web/WidgetJson.h"
#include "widgets/OperatorActions.h"

namespace kx::host {
namespace {

log4cplus::Logger logger() { return hostLogger("Web"); }

constexpr const char* kPagePrefix = "/pad/";
constexpr const char* kSocketPath = "/ws/pad";
// The widget whose choice is the wall a pad drives: "<pad>.MonitorList".
constexpr const char* kMonitorList = ".MonitorList";

// The reference points into message, so it is good only while message lives. A missing key throws
// the JSON library's own exception from at(), not WebMessageError.
const std::string& textField(const nlohmann::json& message, const char* key) {
    const auto& value = message.at(key);
    if (!value.is_string())
        throw web::WebMessageError(std::string("\"") + key + "\" must be a text");
    return value.get_ref<const std::string&>();
}

int intField(const nlohmann::json& message, const char* key) {
    const auto& value = message.at(key);
    if (!value.is_number_integer())
        throw web::WebMessageError(std::string("\"") + key + "\" must be an integer");
    // Read as 64 bits first, so that 3000000000 is seen to be out of range instead of wrapping to
    // a negative int. A number written as 1.0 has already been turned away as not an integer.
    const auto number = value.get<int64_t>();
    if (number < INT32_MIN || number > INT32_MAX)
        throw web::WebMessageError(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(number);
}

// The host's zone now: the module reads picked times in it.
nlohmann::json zoneNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, so this is minutes: 19800 gives 330 and "+05:30",
    // -12600 gives -210 and "-03:30". The sign is written on its own and labs() keeps it out of
    // the hour and minute parts.
    const long offset = local.tm_gmtoff / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  static_cast<int>(std::labs(offset) / 60),
                  static_cast<int>(std::labs(offset) % 60));
    return {{"name", local.tm_zone != nullptr ? local.tm_zone : ""}, {"offset", text}};
}

// "YYYY-MM-DD HH:MM:SS" in UTC to the same in the host's zone, with the
// zone's name; the text as it was when it does not read.
std::string inHostZone(const std::string& utc) {
    std::tm parsed{};
    const char* end = strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &parsed);
    // Trailing text counts as unreadable too, not only a failed parse, and the caller then shows
    // the UTC text unchanged.
    if (end == nullptr || *end != '\0')
        return utc;
    // timegm() takes the fields as UTC, where mktime() would take them as local time. In a zone
    // one hour ahead, "2024-01-05 23:30:00" becomes "2024-01-06 00:30:00 CET", so the date can
    // change as well.
    const std::time_t when = timegm(&parsed);
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
    return text;
}

// Without an account the page came with the access token: every right.
bool maySee(const web::WebRequest& request, const std::string& pad) {
    return !request.account || request.account->maySeePad(pad);
}

bool mayDrive(const web::WebRequest& request, const std::string& pad) {
    return !request.account || request.account->mayDrivePad(pad);
}

// What a page whose account may not see the pad's wall gets instead: its
// shape, and nothing of the wall.
nlohmann::json withheldWall() {
    return {{"station", "withheld"},
            {"reason", ""},
            {"set", ""},
            {"layout", ""},
            {"tour", ""},
            {"tourStep", ""},
            {"positions", nlohmann::json::object()}};
}

// Bytes that are not valid UTF-8 are replaced in the dump; with the default handler dump() would
// throw on them.
std::string wallMessage(const nlohmann::json& wall) {
    return nlohmann::json{{"type", "wall"}, {"wall", wall}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What a page asks to see rather than to do: open to a viewer, and not an
// operator action for the trail.
bool isViewing(const std::string& action) { return action == "resync" || action == "show"; }

} // namespace

// Hooks the console into the server, the model and the link metrics. Page loads pass the page
// guard, sockets go through open(), act() and closed(), and model and link changes arrive through
// subscriptions held as members. Most of these callbacks capture this, so the destructor has to
// undo what the members do not release themselves.
PadConsole::PadConsole(boost::asio::io_context& loop, web::WebServer& server, WidgetModel& model,
                       HostMetrics& metrics)
    : server_(server), model_(model), metrics_(metrics), guard_(loop) {
    server_.addPage(kPagePrefix, "pad.html");
    web::WebSocketRoute route;
    route.onOpen = guard_.wrap(
        [this](const std::shared_ptr<web::WebSocketSession>& session) { open(session); });
    route.onMessage = guard_.wrap([this](web::WebSocketSession& session,
                                         const nlohmann::json& message) { act(session, message); });
    route.onClose = guard_.wrap([this](web::WebSocketSession& session) { closed(session); });
    server_.addWebSocket(kSocketPath, std::move(route));
    server_.setPageGuard([this](const web::WebRequest& request) {
        // The guard is asked about paths of other pages too, and those are not this class's to
        // refuse. For "/pad/Pad1" the rest after the prefix, "Pad1", is the pad whose right is
        // checked.
        if (!request.path.starts_with(kPagePrefix))
            return true;
        const std::string pad = text_.fromPage(request.path.substr(std::strlen(kPagePrefix)));
        if (maySee(request, pad))
            return true;
        server_.recordRefusal(request, pad, "", "page", "no right on this pad");
        return false;
    });
    subscription_ = model_.onChange([this](const WidgetModel::Widget& w) { widgetChanged(w); });
    linkWatch_ = metrics_.watchLinks(
        [this](const std::string& pad, const LinkMetrics&) { linkChanged(pad); });
}

PadConsole::~PadConsole() {
    // The guard, the routes and the listener call into this object, so they are taken away before
    // the open pages are closed and the members go.
    server_.setPageGuard({});
    server_.remove(kSocketPath);
    server_.remove(kPagePrefix);
    if (sources_ != nullptr)
        sources_->setChangeListener({});
    for (auto& [key, page] : pages_)
        page.session->close();
}

// The sources are not owned: they must outlive this console or be replaced here first, since both
// this method and the destructor still call the old ones. Null is allowed; the lists sent to pages
// are then empty, and drops and alarm actions are refused.
void PadConsole::setDragSources(DragSources* sources) {
    if (sources_ != nullptr)
        sources_->setChangeListener({});
    sources_ = sources;
    if (sources_ != nullptr)
        sources_->setChangeListener([this](SourceList list) { sendSources(list); });
}

// The name is converted with toPage(); the page guard turns it back with fromPage() when the
// address is requested.
std::string PadConsole::padUrl(std::string_view pad) const {
    return server_.url(std::string(kPagePrefix) + text_.toPage(pad));
}

// Admits a page in a fixed order: the pad must exist, the account must be allowed to see it, the
// pickers are started if this is the pad's first page, and only then is the session registered and
// sent its snapshot. A refused session is told why, closed, and never enters pages_.
void PadConsole::open(const std::shared_ptr<web::WebSocketSession>& session) {
    const auto& query = session->request().query;
    const auto pad = query.find("pad");
    const std::string name = pad == query.end() ? std::string() : text_.fromPage(pad->second);
    if (model_.findWindow(name) == nullptr) {
        session->send(nlohmann::json{{"type", "refused"}, {"message", "no such pad"}});
        session->close();
        return;
    }
    if (!maySee(session->request(), name)) {
        server_.recordRefusal(session->request(), name, "", "open", "no right on this pad");
        session->send(nlohmann::json{{"type", "refused"}, {"message", "no right on this pad"}});
        session->close();
        return;
    }
    // The pickers were set when the pad was made; a person starts from now.
    // No page of the pad is open before its first: the snapshot tells it all.
    if (pickersStarted_.insert(name).second) {
        pickersToNow(name);
        pending_.erase(name);
    }
    // The key is the bare session pointer, which is what act() and closed() have at hand. The
    // entry also holds the shared pointer, so the session cannot go while it is listed and the key
    // cannot come to mean another one.
    pages_[session.get()] = {session, name};
    media_.opened(session, name);
    LOG4CPLUS_INFO(logger(), "page " << session->peer() << " ("
                                     << net::escapeForLog(session->request().user(), 64)
                                     << ") opened pad " << net::escapeForLog(pad->second));
    session->send(snapshot(pages_[session.get()]));
}

void PadConsole::closed(web::WebSocketSession& session) {
    media_.closed(session);
    // A session that open() refused was never listed, so nothing is erased for it and no closing
    // line is logged.
    if (pages_.erase(&session) != 0)
        LOG4CPLUS_INFO(logger(), "page " << session.peer() << " closed");
}

// Takes one message from a page: checks its form, then the right to drive, then hands it to
// perform() and records the outcome. Only WidgetActionError is answered here with a "refused"
// message; WebMessageError, for a message that is itself wrong, goes on to the caller.
void PadConsole::act(web::WebSocketSession& session, const nlohmann::json& message) {
    const auto page = pages_.find(&session);
    // A session refused in open() has no entry, so anything it still sends is dropped without an
    // answer.
    if (page == pages_.end())
        return;
    if (!message.is_object())
        throw web::WebMessageError("a message must be an object");
    const std::string& action = textField(message, "action");
    // The page shows a viewer its pad read-only; what it sends anyway stops here.
    if (!isViewing(action) && !mayDrive(session.request(), page->second.pad)) {
        LOG4CPLUS_WARN(logger(), "page " << session.peer() << " ("
                                         << net::escapeForLog(session.request().user(), 64)
                                         << ") may not drive pad " << page->second.pad);
        record(session, page->second, action, message, "no right to drive this pad");
        session.send(nlohmann::json{{"type", "refused"},
                                    {"message", "read-only: no right to drive this pad"}});
        return;
    }
    try {
        // Recorded after the action, so that the entry tells whether it was done: an exception
        // from perform() skips the line below, and the handler records the refusal with its reason
        // instead.
        perform(page->second, action, message);
        record(session, page->second, action, message, "");
    } catch (const WidgetActionError& e) {
        // A person's action on a widget that changed under them: told, not fatal.
        record(session, page->second, action, message, e.what());
        session.send(nlohmann::json{{"type", "refused"}, {"message", text_.toPage(e.what())}});
    }
}

// An empty refusal means the action was done. A click on a widget of another pad is recorded as
// "click refused", with the request's other fields as JSON in the detail and the reason after them
// in brackets.
void PadConsole::record(const web::WebSocketSession& session, const Page& page,
                        const std::string& action, const nlohmann::json& message,
                        const std::string& refusal) const {
    if (audit_ == nullptr || isViewing(action))
        return;
    // What the page asked for, as it asked: widget names, indexes, times and
    // source names; a page never holds a login to send.
    nlohmann::json asked = message;
    // The action has a field of its own in the event, so the detail keeps only its arguments.
    asked.erase("action");
    audit::AuditEvent event;
    event.user = session.request().user();
    event.address = session.request().address;
    event.program = "screendeck-host";
    event.pad = page.pad;
    event.action = refusal.empty() ? action : action + " refused";
    event.detail = asked.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!refusal.empty())
        event.detail += " (" + refusal + ")";
    audit_->record(event);
}

// Gives the model's name of the widget a message speaks of. A widget that does not exist and one
// on another pad are refused alike, so a page can act only on the pad it was opened for, whatever
// name it sends.
std::string PadConsole::ownWidget(const Page& page, const nlohmann::json& message) const {
    std::string name = text_.fromPage(textField(message, "widget"));
    const WidgetModel::Widget* widget = model_.find(name);
    if (widget == nullptr || widget->window() != page.pad)
        throw WidgetActionError("no widget " + name + " on pad " + page.pad);
    return name;
}

// Carries out one action whose right act() has already checked. Two exceptions part the failures:
// WidgetActionError when the request is well formed but cannot be done now, which the page is told
// and which leaves it open, and WebMessageError for a message with a wrong field or an unknown
// action.
void PadConsole::perform(const Page& page, const std::string& action,
                         const nlohmann::json& message) {
    OperatorActions operatorActions(model_);
    if (action == "resync") {
        page.session->send(snapshot(page));
    } else if (action == "show") {
        // Media of a wall the account may not see never reach the page.
        if (maySeeWall(page.session->request(), wallNameOf(page.pad)))
            media_.show(*page.session, message);
        else
            media_.show(*page.session, {{"positions", nlohmann::json::array()}});
    } else if (action == "click") {
        operatorActions.click(ownWidget(page, message));
    } else if (action == "dblclick") {
        operatorActions.doubleClick(ownWidget(page, message));
    } else if (action == "focus") {
        operatorActions.focus(ownWidget(page, message));
    } else if (action == "select") {
        operatorActions.select(ownWidget(page, message), intField(message, "index"));
    } else if (action == "set-date") {
        operatorActions.setPickerDate(ownWidget(page, message), intField(message, "year"),
                                      intField(message, "month"), intField(message, "day"));
    } else if (action == "set-time") {
        operatorActions.setPickerTime(ownWidget(page, message), intField(message, "hour"),
                                      intField(message, "minute"), intField(message, "second"));
    } else if (action == "now") {
        pickersToNow(page.pad);
    } else if (action == "drop") {
        // The target is checked before the source is looked up, so a drop onto a foreign widget
        // fails before any drop record, which may carry a login, is fetched.
        const std::string widget = ownWidget(page, message);
        if (sources_ == nullptr)
            throw WidgetActionError("this host has no drag sources");
        std::optional<DropData> drop;
        // A message with both keys counts as a camera drop. Camera names go through fromPage()
        // because camerasOf() sent them through toPage(); alarm ids are sent and read back as they
        // are.
        if (message.contains("camera"))
            drop = sources_->cameraDrop(page.pad, text_.fromPage(textField(message, "camera")));
        else
            drop = sources_->alarmDrop(page.pad, textField(message, "alarm"));
        if (!drop)
            throw WidgetActionError("nothing to drop by that name");
        operatorActions.drop(widget, drop->kind, drop->payload);
    } else if (action == "raiseAlarm") {
        if (sources_ == nullptr || !sources_->raiseAlarm(page.pad))
            throw WidgetActionError("no camera to raise an alarm on");
    } else if (action == "acknowledgeAlarm" || action == "clearAlarm") {
        const std::string& id = textField(message, "alarm");
        // No sources at all and an unknown id end in the same refusal, because both leave done
        // false.
        const bool done = sources_ != nullptr &&
                          (action == "clearAlarm" ? sources_->clearAlarm(page.pad, id)
                                                  : sources_->acknowledgeAlarm(page.pad, id));
        if (!done)
            throw WidgetActionError("no alarm " + id + " on pad " + page.pad);
    } else {
        throw web::WebMessageError("unknown action");
    }
}

// Collects changed widgets by name for flush(). With no page open there is nobody to tell, and a
// page that opens later gets everything in its snapshot.
void PadConsole::widgetChanged(const WidgetModel::Widget& widget) {
    if (pages_.empty())
        return;
    pending_[std::string(widget.window())].emplace(widget.name);
    // One message per pad and turn: a layout change restyles sixteen windows at once.
    if (!flushPosted_) {
        // Set before posting and cleared by flush(), so further changes in the same turn only add
        // names and do not post again.
        flushPosted_ = true;
        guard_.post([this] { flush(); });
    }
}

// Sends each pad's collected changes as one message. Widgets are looked up now, not when they
// changed, so one that changed three times is sent once in its latest state, and one that has gone
// since is left out.
void PadConsole::flush() {
    flushPosted_ = false;
    // The batch is taken and the flag cleared before anything is sent, so a change made while
    // sending goes into a new batch with its own flush and does not disturb this loop.
    auto pending = std::move(pending_);
    pending_.clear();
    for (const auto& [pad, names] : pending) {
        nlohmann::json widgets = nlohmann::json::array();
        for (const auto& name : names)
            if (const WidgetModel::Widget* widget = model_.find(name))
                widgets.push_back(widgetJson(*widget, text_));
        // Dumped once per pad, since the widgets are the same for each of its pages whatever the
        // account; only the wall depends on who is looking.
        const std::string message = nlohmann::json{
            {"type", "widgets"},
            {"focus", focusOf(pad)},
            {"widgets", widgets}}.dump();
        for (auto& [key, page] : pages_)
            if (page.pad == pad)
                page.session->send(message);
        // A changed choice in the monitor list may mean another wall, so its pages get the wall
        // anew, after the widget change that caused it.
        if (names.contains(pad + kMonitorList))
            wallChosen(pad);
    }
}

// The notice names the list but not the pad, so all open pages get theirs again, each built for
// its own pad.
void PadConsole::sendSources(SourceList list) {
    for (auto& [key, page] : pages_)
        page.session->send(
            list == SourceList::Cameras
                ? nlohmann::json{{"type", "cameras"}, {"cameras", camerasOf(page.pad)}}
                : nlohmann::json{{"type", "alarms"}, {"alarms", alarmsOf(page.pad)}});
}

std::string PadConsole::focusOf(const std::string& pad) const {
    const WidgetModel::Window* window = model_.findWindow(pad);
    return window == nullptr ? std::string() : text_.toPage(window->focusName());
}

// Everything a page needs to start, or to start over after "resync"; later messages carry only the
// part that changed. The wall and readOnly depend on the page's account, so a snapshot cannot be
// shared between pages of one pad.
nlohmann::json PadConsole::snapshot(const Page& page) const {
    const std::string& pad = page.pad;
    const web::WebRequest& request = page.session->request();
    nlohmann::json widgets = nlohmann::json::array();
    if (const WidgetModel::Window* window = model_.findWindow(pad))
        for (const WidgetModel::Widget& widget : window->widgets)
            widgets.push_back(widgetJson(widget, text_));
    return {{"type", "snapshot"},        {"pad", text_.toPage(pad)},
            {"focus", focusOf(pad)},     {"widgets", widgets},
            {"cameras", camerasOf(pad)}, {"alarms", alarmsOf(pad)},
            {"link", linkOf(pad)},       {"wall", wallFor(page)},
            {"zone", zoneNow()},         {"readOnly", !mayDrive(request, pad)}};
}

// The wall is the selected text of the pad's monitor list. With the items "A" and "B", selection 1
// gives "B"; a missing list, a selection of -1, or a 2 left over from a longer list gives an empty
// name.
std::string PadConsole::wallNameOf(const std::string& pad) const {
    const WidgetModel::Widget* list = model_.find(pad + kMonitorList);
    if (list == nullptr || list->selection() < 0 ||
        static_cast<size_t>(list->selection()) >= list->items().size())
        return {};
    return list->items()[static_cast<size_t>(list->selection())];
}

bool PadConsole::maySeeWall(const web::WebRequest& request, const std::string& wall) const {
    return !request.account || request.account->maySeeWall(wall);
}

nlohmann::json PadConsole::wallFor(const Page& page) const {
    const auto found = walls_.find(page.pad);
    // Null until showWall() has been called for the pad, which is not the same as a withheld wall.
    if (found == walls_.end())
        return nullptr;
    // Judged by the name stored with the report, not by the present choice: just after an operator
    // picks another wall, the stored report still shows the old one, and the right must be the one
    // for what is shown.
    if (maySeeWall(page.session->request(), found->second.name))
        return found->second.wall;
    return withheldWall();
}

// Takes a new report of what the pad's wall shows, keeps it for later snapshots and sends it to
// the pad's pages, each by its own account's right.
void PadConsole::showWall(const std::string& pad, const nlohmann::json& wall) {
    ShownWall& shown = walls_[pad];
    const std::string name = wallNameOf(pad);
    // The name is compared as well as the content: two walls may report alike, but an account may
    // have the right to see only one of them, so a changed name has to be sent out again.
    if (shown.wall == wall && shown.name == name)
        return; // a report that changed nothing the pad shows
    shown = {wall, name};
    // Both forms are made once, and each page then gets one or the other.
    const std::string seen = wallMessage(wall);
    const std::string withheld = wallMessage(withheldWall());
    for (auto& [key, page] : pages_)
        if (page.pad == pad)
            page.session->send(maySeeWall(page.session->request(), name) ? seen : withheld);
}

void PadConsole::wallChosen(const std::string& pad) {
    const std::string name = wallNameOf(pad);
    for (auto& [key, page] : pages_) {
        if (page.pad != pad)
            continue;
        // The stored report is judged by its own wall's name here, while the media below are
        // judged by the new choice. They can differ until showWall() brings the new wall's report.
        page.session->send(wallMessage(wallFor(page)));
        if (!maySeeWall(page.session->request(), name))
            media_.show(*page.session, {{"positions", nlohmann::json::array()}});
    }
}

nlohmann::json PadConsole::linkOf(const std::string& pad) const {
    const LinkMetrics* link = metrics_.findLink(pad);
    if (link == nullptr)
        return nullptr;
    const auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration<double>(t.time_since_epoch()).count();
    };
    // The host's present time goes along, so the age of the state can be had from the host's clock
    // alone: changedAt 1000 and now 1060 mean 60 seconds, even if the page's clock is wrong.
    return {{"up", link->isUp()},
            {"changedAt", seconds(link->lastChange())},
            {"now", seconds(std::chrono::system_clock::now())}};
}

// Sets the shown date and time pickers of a pad to the host's local time. The clock is read once,
// so all of them agree even when the second or the day turns meanwhile. A pad without a window is
// left alone.
void PadConsole::pickersToNow(const std::string& pad) {
    const WidgetModel::Window* window = model_.findWindow(pad);
    if (window == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::vector<std::string> dates;
    std::vector<std::string> times;
    for (const WidgetModel::Widget& widget : window->widgets) {
        if (!widget.shown())
            continue; // a pad without a play panel takes no picks
        if (widget.kind == WidgetKind::DatePicker)
            dates.emplace_back(widget.name);
        else if (widget.kind == WidgetKind::TimePicker)
            times.emplace_back(widget.name);
    }
    // Set after the walk: a change is told to the model's watchers at once.
    OperatorActions operatorActions(model_);
    // struct tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    for (const std::string& name : dates)
        operatorActions.setPickerDate(name, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    for (const std::string& name : times)
        operatorActions.setPickerTime(name, local.tm_hour, local.tm_min,
                                      std::min(local.tm_sec, 59));
}

// The state is read back from the metrics here, so this message and the snapshot give the link in
// the same form.
void PadConsole::linkChanged(const std::string& pad) {
    const nlohmann::json message{{"type", "link"}, {"link", linkOf(pad)}};
    for (auto& [key, page] : pages_)
        if (page.pad == pad)
            page.session->send(message);
}

// Without sources this is an empty array and not null. Only name, label and address are copied
// out, which keeps anything else the host knows of a camera off the page.
nlohmann::json PadConsole::camerasOf(const std::string& pad) const {
    nlohmann::json cameras = nlohmann::json::array();
    if (sources_ != nullptr)
        for (const CameraSource& c : sources_->cameras(pad))
            cameras.push_back({{"name", text_.toPage(c.name)},
                               {"label", text_.toPage(c.label)},
                               {"address", text_.toPage(c.address)}});
    return cameras;
}

nlohmann::json PadConsole::alarmsOf(const std::string& pad) const {
    nlohmann::json alarms = nlohmann::json::array();
    if (sources_ != nullptr)
        for (const AlarmSource& a : sources_->alarms(pad))
            alarms.push_back({{"id", a.id},
                              {"camera", text_.toPage(a.camera)},
                              {"label", text_.toPage(a.label)},
                              {"time", a.time},
                              {"shown", inHostZone(a.time)},
                              {"acknowledged", a.acknowledged}});
    return alarms;
}

} // namespace kx::host
