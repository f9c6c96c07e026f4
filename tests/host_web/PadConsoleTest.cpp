// Pad pages over a real web server: the snapshot and the changes a page gets,
// the widget service's events a person's actions become (in the forms the
// module reads), texts decoded from and encoded to big5, and no login on the
// wire; and with operator accounts, who may open and drive which pad.
#include "web/PadConsole.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "Panelkit/PanelkitCtrlIntf.h"
#include "accounts/PasswordHash.h"
#include "accounts/UsersFile.h"
#include "audit/AuditLog.h"
#include "support/WebTestClient.h"
#include "web/DragSources.h"
#include "webserver/WebRoot.h"
#include "widgets/PadWindowLayout.h"

namespace kx::host {
namespace {

using nlohmann::json;
using test::WebTestClient;

// Stands in the camera's drop payload, so a test can look for it in what the pages and the audit
// trail get. The module's event does carry it.
constexpr const char* kPassword = "pa55-secret";

// The module's side: every event, as one line, read from the test's thread.
class RecordingClient final : public WidgetClient, public PanelkitCtrlIntf {
public:
    PanelkitCtrlIntf& events() override { return *this; }
    const std::string& clientName() const override { return name_; }
    void OnEvent(const char* source, const char* cookie) override {
        record(std::string("OnEvent ") + source + " " + cookie);
    }
    // The text is kept as the bytes the model passes, so the expected lines below hold big5, not
    // UTF-8.
    void ComboBox_ItemChange(const char* list, int index, const char* text,
                             const char* cookie) override {
        record(std::string("ComboBox_ItemChange ") + list + " " + std::to_string(index) + " " +
               text + " " + cookie);
    }
    void DateTimePicker_QueryValueResult(const char* picker, const char* cookie,
                                         const SystemTimeRec& value, const char*) override {
        // The numbers are written without padding: 7 March 2009 gives 2009-3-7 here, while the
        // page's form of the same date is 2009-03-07.
        record(std::string("DateTimePicker_QueryValueResult ") + picker + " " + cookie + " " +
               std::to_string(value.year) + "-" + std::to_string(value.month) + "-" +
               std::to_string(value.day));
    }
    void DragDrop_DropData(const char* target, const char* cookie, const char* data,
                           int length) override {
        // The data comes with a length, so the string is built from both and does not rely on a
        // closing zero.
        record(std::string("DragDrop_DropData ") + target + " " + cookie + " " +
               std::string(data, static_cast<size_t>(length)));
    }
    // Returns a copy made under the lock, because the loop's thread may add a line while the test
    // reads.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    void record(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::string name_ = "module";
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One camera whose drop is a recognisable text, and no alarms.
class OneCamera final : public DragSources {
public:
    // What a page may list of a camera: name, label and address. The login is only in
    // cameraDrop().
    std::vector<CameraSource> cameras(std::string_view) const override {
        return {{"CamA", "Entrance", "127.0.0.11"}};
    }
    std::vector<AlarmSource> alarms(std::string_view) const override { return {}; }
    // An unknown camera gives nothing, which the page that dropped it hears as a refusal.
    std::optional<DropData> cameraDrop(std::string_view, std::string_view camera) const override {
        if (camera != "CamA")
            return std::nullopt;
        // The first text ends the cookie the module gets: a drop on Pad1.LayoutD3 arrives as
        // Pad1.LayoutD3.CamDataExDrop.
        return DropData{"CamDataExDrop", std::string("payload-with-") + kPassword};
    }
    std::optional<DropData> alarmDrop(std::string_view, std::string_view) const override {
        return std::nullopt;
    }
    bool raiseAlarm(std::string_view) override { return false; }
    bool acknowledgeAlarm(std::string_view, std::string_view) override { return false; }
    bool clearAlarm(std::string_view, std::string_view) override { return false; }
};

class PadConsoleTest : public ::testing::Test {
protected:
    // All of this is wired before the loop's thread starts, so it needs no onLoop(). From then on
    // the tests change the model, the metrics and the console through loop_.onLoop().
    void SetUp() override {
        // The options are read here, so a derived fixture has to fill them before it calls this
        // SetUp().
        server_ = std::make_unique<web::WebServer>(io_, serverOptions_);
        model_.createWindow(
            buildPadWindow({"Pad1", ":layout2x2::use_play_panel:", {0, 0, 800, 600}}), &module_);
        model_.createWindow(buildPadWindow({"Pad2", "", {0, 0, 800, 600}}), &module_);
        // What the module subscribes (a few of its rows) and lists.
        model_.setEvent(&module_, "Pad1.BtnPt2", "LButtonUp", "Pad1.Layout2x2");
        model_.setEvent(&module_, "Pad1.TopBar", "LButtonDblClk", "Pad1.TopBarDblClk");
        model_.setEvent(&module_, "Pad1.LayoutD3", "SetFocus", "Pad1.SetFocus");
        model_.setEvent(&module_, "Pad1.MonitorList", "ItemChange", "Pad1.MonitorItemChange");
        const char* const monitors[] = {"Lobby", "\xA4\xA4\xA4\xE5"}; // "中文" in big5
        model_.appendToList("Pad1.MonitorList", 2, monitors);
        // The one drop target a test uses; a drop on another widget such as BtnPt2 is refused.
        model_.addDropTarget("Pad1.LayoutD3");
        metrics_ = std::make_unique<HostMetrics>(io_);
        console_ = std::make_unique<PadConsole>(io_, *server_, model_, *metrics_);
        console_->setDragSources(&sources_);
        client_ = std::make_unique<WebTestClient>(server_->port());
        token_ = server_->token();
        loop_.start();
    }
    void TearDown() override {
        // The console goes first because it was built on the server and the metrics, and it goes
        // on the loop's thread, so that no handler runs meanwhile. The loop stops only after that.
        loop_.onLoop([this] {
            console_.reset();
            server_.reset();
            metrics_.reset();
        });
        loop_.stop();
    }

    // Reads the first message too, so the next one a test reads from the socket is what came after
    // the snapshot.
    std::unique_ptr<WebTestClient::WebSocket> openPad(const std::string& pad, json* snapshot) {
        auto ws = client_->openSocket("/ws/pad?pad=" + pad + "&token=" + token_);
        *snapshot = WebTestClient::readJson(*ws);
        return ws;
    }

    // Sends the action and waits for the next recorded event.
    std::string eventOf(WebTestClient::WebSocket& ws, const json& action) {
        // Counted before sending, since the event may be recorded before send() returns.
        const size_t before = module_.lines().size();
        WebTestClient::send(ws, action);
        // Up to 300 waits of 5ms, 1.5 seconds in all. A test that expects no event expects the
        // text (none) and takes that long.
        for (int i = 0; i < 300; ++i) {
            const auto lines = module_.lines();
            if (lines.size() > before)
                return lines.back();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "(none)";
    }

    web::WebServerOptions serverOptions_; // as SetUp builds the server
    boost::asio::io_context io_;
    test::LoopThread loop_{io_};
    WidgetModel model_;
    RecordingClient module_;
    OneCamera sources_;
    std::unique_ptr<web::WebServer> server_;
    std::unique_ptr<HostMetrics> metrics_;
    std::unique_ptr<PadConsole> console_;
    std::unique_ptr<WebTestClient> client_;
    std::string token_;
};

TEST_F(PadConsoleTest, SnapshotHoldsThePadWindowOnly) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    EXPECT_EQ(snapshot["type"], "snapshot");
    EXPECT_EQ(snapshot["pad"], "Pad1");
    // The count matches the model's window and each name starts with the pad's, so no widget is
    // missing and none is Pad2's. rfind() from position 0 looks only at the start.
    EXPECT_EQ(snapshot["widgets"].size(), model_.findWindow("Pad1")->widgets.size());
    for (const auto& widget : snapshot["widgets"])
        EXPECT_EQ(widget["name"].get<std::string>().rfind("Pad1.", 0), 0u) << widget["name"];
    const auto list = std::find_if(snapshot["widgets"].begin(), snapshot["widgets"].end(),
                                   [](const json& w) { return w["name"] == "Pad1.MonitorList"; });
    ASSERT_NE(list, snapshot["widgets"].end());
    EXPECT_EQ((*list)["items"], json::array({"Lobby", "中文"})) << "decoded from big5";
    // Compared whole, so a further field in the camera list would fail.
    EXPECT_EQ(snapshot["cameras"],
              json::parse(R"([{"name":"CamA","label":"Entrance","address":"127.0.0.11"}])"));
}

TEST_F(PadConsoleTest, PagesOfAPadHearOfItsStationLinkAsTheMetricsHaveIt) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    EXPECT_TRUE(snapshot["link"].is_null()) << "no pin wired yet";
    json other;
    auto otherWs = openPad("Pad2", &other);
    loop_.onLoop([this] { metrics_->link("Pad1").linked(); });
    const json message = WebTestClient::readJson(*ws);
    EXPECT_EQ(message["type"], "link");
    EXPECT_EQ(message["link"]["up"], true);
    const double changedAt = message["link"]["changedAt"];
    const double now = message["link"]["now"];
    EXPECT_LE(changedAt, now);
    // Both times are the host's, so their difference is the age of the change; under 5 seconds
    // fits the link-up just made.
    EXPECT_LT(now - changedAt, 5);
    // The same numbers the scrape gives.
    std::string scrape;
    loop_.onLoop([&] { scrape = metrics_->program().registry().scrape(); });
    EXPECT_NE(scrape.find("screendeck_link_last_change_timestamp_seconds{pad=\"Pad1\"}"),
              std::string::npos);
    // A page opened later gets it in its snapshot; the other pad's page heard nothing.
    json later;
    auto laterWs = openPad("Pad1", &later);
    EXPECT_EQ(later["link"]["up"], true);
    EXPECT_EQ(later["link"]["changedAt"], changedAt);
    // Messages of a socket come in order: had Pad1's change gone to this page, it would be read
    // first, with up true.
    loop_.onLoop([this] { metrics_->link("Pad2").unlinked(0); });
    EXPECT_EQ(WebTestClient::readJson(*otherWs)["link"]["up"], false)
        << "the first message Pad2's page gets is its own link";
}

TEST_F(PadConsoleTest, PagesOfAPadSeeWhatItsStationShows) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    EXPECT_TRUE(snapshot["wall"].is_null()) << "nothing known of a station yet";
    json other;
    auto otherWs = openPad("Pad2", &other);
    const json wall{{"station", "up"},
                    {"positions", {{"D1", {{"label", "Entrance"}, {"play", ""}, {"stream", ""}}}}}};
    // Three calls in one turn of the loop must give two messages: the wall once, then the offline
    // one.
    loop_.onLoop([&] {
        console_->showWall("Pad1", wall);
        console_->showWall("Pad1", wall); // the same again: no message
        console_->showWall("Pad1", {{"station", "offline"}, {"positions", json::object()}});
    });
    json message = WebTestClient::readJson(*ws);
    EXPECT_EQ(message["type"], "wall");
    EXPECT_EQ(message["wall"], wall);
    message = WebTestClient::readJson(*ws);
    EXPECT_EQ(message["wall"]["station"], "offline") << "a repeat was sent";
    json later;
    auto laterWs = openPad("Pad1", &later);
    EXPECT_EQ(later["wall"]["station"], "offline");
    // A link change serves as a marker: a wall message sent to Pad2's page by mistake would come
    // before it.
    loop_.onLoop([this] { metrics_->link("Pad2").unlinked(0); });
    EXPECT_EQ(WebTestClient::readJson(*otherWs)["type"], "link")
        << "Pad2's page heard of Pad1's wall";
}

TEST_F(PadConsoleTest, ActionsBecomeTheWidgetServicesEvents) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    loop_.onLoop([this] { model_.show("Pad1.DSPDlg", 1); });
    // Each row is what a page sends and the line the module records. They run in turn on one
    // socket, each waiting for its event, which keeps one row's event from being taken for
    // another's.
    const struct {
        json action;
        std::string event;
    } cases[] = {
        {{{"action", "click"}, {"widget", "Pad1.BtnPt2"}}, "OnEvent Pad1.BtnPt2 Pad1.Layout2x2"},
        {{{"action", "dblclick"}, {"widget", "Pad1.TopBar"}},
         "OnEvent Pad1.TopBar Pad1.TopBarDblClk"},
        {{{"action", "click"}, {"widget", "Pad1.LayoutD3"}}, "OnEvent Pad1.LayoutD3 Pad1.SetFocus"},
        {{{"action", "select"}, {"widget", "Pad1.MonitorList"}, {"index", 1}},
         "ComboBox_ItemChange Pad1.MonitorList 1 \xA4\xA4\xA4\xE5 Pad1.MonitorItemChange"},
        // A pick of the entry shown is a pick too.
        {{{"action", "select"}, {"widget", "Pad1.MonitorList"}, {"index", 1}},
         "ComboBox_ItemChange Pad1.MonitorList 1 \xA4\xA4\xA4\xE5 Pad1.MonitorItemChange"},
        {{{"action", "click"}, {"widget", "Pad1.DSPDlg.2x2.1"}},
         "OnEvent Pad1.DSPDlg.2x2.1 Pad1.DSP.2x2.1"},
        {{{"action", "click"}, {"widget", "Pad1.DSPDlg.BtnApply"}},
         "OnEvent Pad1.DSPDlg.BtnApply Pad1.ApplyDSPDlg"},
        {{{"action", "click"}, {"widget", "Pad1.DSPDlg.BtnClose"}},
         "OnEvent Pad1.DSPDlg.BtnClose Pad1.CloseDSPDlg"},
        {{{"action", "click"}, {"widget", "Pad1.BtnDSP"}}, "OnEvent Pad1.BtnDSP Pad1.OpenDSPDlg"},
        {{{"action", "drop"}, {"widget", "Pad1.LayoutD3"}, {"camera", "CamA"}},
         std::string("DragDrop_DropData Pad1.LayoutD3.DropTarget Pad1.LayoutD3.CamDataExDrop "
                     "payload-with-") +
             kPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.dump());
        EXPECT_EQ(eventOf(*ws, c.action), c.event);
    }
    // The module asks for a picker's date with a query, made below, so here the page's own change
    // is what to wait for.
    WebTestClient::send(*ws, {{"action", "set-date"},
                              {"widget", "Pad1.SeekDate"},
                              {"year", 2009},
                              {"month", 3},
                              {"day", 7}});
    // The page learns the picker's new value once the model has it.
    bool set = false;
    // The changes the clicks above caused may still be unread on this socket, so up to 20 messages
    // are read before the date is given up.
    for (int i = 0; i < 20 && !set; ++i) {
        const json message = WebTestClient::readJson(*ws);
        for (const auto& w : message.value("widgets", json::array()))
            set = set || (w["name"] == "Pad1.SeekDate" && w["date"] == "2009-03-07");
    }
    ASSERT_TRUE(set);
    // onLoop() returns once the call has run, so the result is already the last line recorded.
    loop_.onLoop([this] { model_.queryPicker(&module_, "Pad1.SeekDate", "Pad1.Seek"); });
    EXPECT_EQ(module_.lines().back(),
              "DateTimePicker_QueryValueResult Pad1.SeekDate Pad1.Seek 2009-3-7");
}

TEST_F(PadConsoleTest, EveryActionIsInTheAuditTrailWithoutASecret) {
    const std::string path = ::testing::TempDir() + "pad-console-audit.log";
    std::remove(path.c_str());
    auto audit = std::make_unique<audit::AuditLog>(audit::AuditLogOptions{path});
    loop_.onLoop([&] { console_->setAuditLog(audit.get()); });
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    // eventOf() is used for its wait: each action is done before the next is sent, which fixes the
    // order of the lines.
    eventOf(*ws, {{"action", "click"}, {"widget", "Pad1.BtnPt2"}});
    eventOf(*ws, {{"action", "drop"}, {"widget", "Pad1.LayoutD3"}, {"camera", "CamA"}});
    // A widget of another pad: no event will come, so the refusal on the socket is what tells that
    // the action was handled. Widget changes may be read before it.
    WebTestClient::send(*ws, {{"action", "click"}, {"widget", "Pad2.BtnPt2"}});
    for (int i = 0; i < 20; ++i)
        if (WebTestClient::readJson(*ws).value("type", "") == "refused")
            break;
    // The console lets go of the log before it is destroyed, so it is not left with a pointer to
    // nothing.
    loop_.onLoop([&] { console_->setAuditLog(nullptr); });
    audit.reset(); // writes what is queued

    std::ifstream in(path);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        // The drop carried the password and the socket's address the token; neither may be in a
        // line.
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        EXPECT_EQ(line.find(token_), std::string::npos) << line;
        lines.push_back(json::parse(line));
    }
    // Click, drop and the refused click: opening the page adds no line here. The entries are
    // indexed next, hence the ASSERT.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["action"], "click");
    EXPECT_EQ(lines[0]["pad"], "Pad1");
    EXPECT_EQ(lines[0]["address"], "127.0.0.1"); // as logins give it: the peer without its port
    EXPECT_NE(lines[0]["detail"].get<std::string>().find("Pad1.BtnPt2"), std::string::npos);
    EXPECT_EQ(lines[1]["action"], "drop");
    EXPECT_EQ(lines[2]["action"], "click refused");
    std::remove(path.c_str());
}

// The date the pad's pickers show, from a snapshot or a change.
std::string pickedDate(const json& message) {
    // A message without widgets counts as an empty list, so link and other messages give an empty
    // date and the loops below read on.
    for (const auto& w : message.value("widgets", json::array()))
        if (w["name"] == "Pad1.SeekDate")
            return w["date"];
    return "";
}

TEST_F(PadConsoleTest, PickersStartAtNowInTheHostsZoneAndNowReturnsThem) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    EXPECT_EQ(pickedDate(snapshot), today);
    EXPECT_EQ(snapshot["zone"]["name"], local.tm_zone);
    WebTestClient::send(*ws, {{"action", "set-date"},
                              {"widget", "Pad1.SeekDate"},
                              {"year", 2009},
                              {"month", 3},
                              {"day", 7}});
    std::string shown;
    for (int i = 0; i < 20 && shown != "2009-03-07"; ++i)
        shown = pickedDate(WebTestClient::readJson(*ws));
    ASSERT_EQ(shown, "2009-03-07");
    // A page opened later finds the date a person set.
    json later;
    auto laterWs = openPad("Pad1", &later);
    EXPECT_EQ(pickedDate(later), "2009-03-07");
    WebTestClient::send(*ws, {{"action", "now"}});
    // shown still holds the date of 2009, so the loop reads at least one message; messages that
    // name no date set it to an empty text and are passed over.
    for (int i = 0; i < 20 && shown != today; ++i)
        shown = pickedDate(WebTestClient::readJson(*ws));
    EXPECT_EQ(shown, today);
}

TEST_F(PadConsoleTest, EveryPageOfThePadGetsTheChanges) {
    json snapshot;
    auto first = openPad("Pad1", &snapshot);
    auto second = openPad("Pad1", &snapshot);
    auto other = openPad("Pad2", &snapshot);
    // One call is one turn of the loop. Pad1 gets 16 displays and the top bar, 17 widgets, while
    // the change of Pad2's bar must go to its own page alone.
    loop_.onLoop([this] {
        for (int i = 1; i <= 16; ++i)
            model_.setBackgroundStyle(("Pad1.LayoutD" + std::to_string(i)).c_str(),
                                      i == 3 ? "SD_ActiveDisplayWindow" : "SD_DisplayWindow");
        model_.setText("Pad1.TopBar", "\xA4\xA4\xA4\xE5 - 127.0.0.1");
        model_.setText("Pad2.TopBar", "elsewhere");
    });
    for (auto* ws : {first.get(), second.get()}) {
        const json change = WebTestClient::readJson(*ws);
        EXPECT_EQ(change["type"], "widgets");
        EXPECT_EQ(change["widgets"].size(), 17u) << "one message for the whole turn";
        for (const auto& w : change["widgets"]) {
            if (w["name"] == "Pad1.LayoutD3") {
                EXPECT_EQ(w["style"], "SD_ActiveDisplayWindow");
            }
            if (w["name"] == "Pad1.TopBar") {
                EXPECT_EQ(w["text"], "中文 - 127.0.0.1");
            }
        }
    }
    const json elsewhere = WebTestClient::readJson(*other);
    ASSERT_EQ(elsewhere["widgets"].size(), 1u);
    EXPECT_EQ(elsewhere["widgets"][0]["text"], "elsewhere");
}

TEST_F(PadConsoleTest, RefusesOtherPadsAndDropsMalformedPages) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    // One row for each ground: a widget of another pad, an unknown widget, index 9 in a list of
    // two, an unknown camera, a widget that takes no drop.
    const json refusals[] = {
        {{"action", "click"}, {"widget", "Pad2.BtnPt1"}},
        {{"action", "click"}, {"widget", "Pad1.NoSuchWidget"}},
        {{"action", "select"}, {"widget", "Pad1.MonitorList"}, {"index", 9}},
        {{"action", "drop"}, {"widget", "Pad1.LayoutD3"}, {"camera", "CamZ"}},
        {{"action", "drop"}, {"widget", "Pad1.BtnPt2"}, {"camera", "CamA"}},
    };
    for (const json& action : refusals) {
        SCOPED_TRACE(action.dump());
        WebTestClient::send(*ws, action);
        // The next message has to be the refusal, so a refused action changes no widget, and the
        // socket stays open for the next row.
        EXPECT_EQ(WebTestClient::readJson(*ws)["type"], "refused");
    }
    EXPECT_TRUE(module_.lines().empty());

    // These are not refused but end the connection: an unknown action, one that is no text, a
    // select without an index, and an array. Each needs a page of its own for that reason.
    for (const json& malformed :
         {json{{"action", "explode"}}, json{{"action", 3}},
          json{{"action", "select"}, {"widget", "Pad1.MonitorList"}}, json::array({1, 2})}) {
        SCOPED_TRACE(malformed.dump());
        auto page = openPad("Pad1", &snapshot);
        WebTestClient::send(*page, malformed);
        boost::beast::flat_buffer buffer;
        boost::beast::error_code error;
        page->read(buffer, error);
        EXPECT_TRUE(error) << "the page stayed connected";
    }
    WebTestClient::send(*ws, {{"action", "click"}, {"widget", "Pad1.LayoutD3"}});
    const json change = WebTestClient::readJson(*ws);
    EXPECT_EQ(change["type"], "widgets") << "the first page still works";
    // A click on a display also moves the focus, which the change names.
    EXPECT_EQ(change["focus"], "Pad1.LayoutD3");

    // The socket opens even for an unknown pad; the refusal comes as its first message, and then
    // the host closes it.
    auto nobody = client_->openSocket("/ws/pad?pad=Nobody&token=" + token_);
    EXPECT_EQ(WebTestClient::readJson(*nobody)["type"], "refused");
    boost::beast::flat_buffer buffer;
    boost::beast::error_code error;
    nobody->read(buffer, error);
    EXPECT_TRUE(error) << "a page of no pad stays open";
}

TEST_F(PadConsoleTest, NoLoginReachesThePage) {
    json snapshot;
    auto ws = openPad("Pad1", &snapshot);
    WebTestClient::send(*ws, {{"action", "drop"}, {"widget", "Pad1.LayoutD3"}, {"camera", "CamA"}});
    // The drop has passed the payload to the module; the resync then asks for a full snapshot,
    // which marks the end of what is collected.
    WebTestClient::send(*ws, {{"action", "resync"}});
    std::string seen = snapshot.dump();
    for (int i = 0; i < 3; ++i) {
        const json message = WebTestClient::readJson(*ws);
        seen += message.dump();
        if (message["type"] == "snapshot")
            break;
    }
    EXPECT_EQ(seen.find(kPassword), std::string::npos);
    EXPECT_EQ(seen.find("userName"), std::string::npos);
    EXPECT_EQ(seen.find("password"), std::string::npos);
}

// The same console behind a users file: an operator drives its pad, a
// viewer gets it read-only and its actions refused, an account without a
// right on the pad gets neither page nor socket; each refusal audited under
// the account's name.
class PadConsoleAccountsTest : public PadConsoleTest {
protected:
    void SetUp() override {
        base_ = ::testing::TempDir() + "pad-console-accounts-" + std::to_string(::getpid());
        std::filesystem::create_directories(base_);
        accounts::UsersFile users;
        const std::string hash = accounts::hashPassword("pw");
        // The two lists are the pads and the walls an account has a right on. Only wes has a wall,
        // Lobby; all share one password and so one hash.
        users.put({"olga", accounts::Role::Operator, {"Pad1"}, {}, hash});
        users.put({"vic", accounts::Role::Viewer, {"Pad1"}, {}, hash});
        users.put({"pat", accounts::Role::Operator, {"Pad2"}, {}, hash});
        users.put({"wes", accounts::Role::Viewer, {"Pad1"}, {"Lobby"}, hash});
        users.save(base_ + "/users.toml");
        audit_ = std::make_unique<audit::AuditLog>(audit::AuditLogOptions{base_ + "/audit.log"});
        // Set before the base SetUp(), which builds the server from these options; the console
        // exists only afterwards and gets the same log then.
        serverOptions_.usersFile = base_ + "/users.toml";
        serverOptions_.audit = audit_.get();
        serverOptions_.root = web::locateWebRoot(); // the pad's page shell
        PadConsoleTest::SetUp();
        loop_.onLoop([this] { console_->setAuditLog(audit_.get()); });
    }
    void TearDown() override {
        // Server and console hold plain pointers to the log, so they go before it; the directory
        // goes last, once the log is closed.
        PadConsoleTest::TearDown();
        audit_.reset();
        std::filesystem::remove_all(base_);
    }

    std::string logIn(const std::string& user) {
        const auto reply = client_->request("/login",
                                            {{"Content-Type", "application/x-www-form-urlencoded"},
                                             {"Origin", client_->ownOrigin()}},
                                            boost::beast::http::verb::post,
                                            "user=" + user + "&password=pw&next=/pad/Pad1");
        EXPECT_EQ(reply.result_int(), 303);
        const std::string set(reply[boost::beast::http::field::set_cookie]);
        // The part before the first semicolon is the name and value, which is what a Cookie header
        // sends back; the attributes after it are left out.
        return set.substr(0, set.find(';'));
    }
    std::unique_ptr<WebTestClient::WebSocket> openAs(const std::string& cookie, json* first) {
        // No token here: the cookie says who opens the page. The first message may be a refusal
        // instead of a snapshot, so it is handed back as it came.
        auto ws = client_->openSocket("/ws/pad?pad=Pad1", client_->ownOrigin(), cookie);
        *first = WebTestClient::readJson(*ws);
        return ws;
    }
    std::vector<json> trail() {
        loop_.onLoop([this] { console_->setAuditLog(nullptr); });
        audit_.reset();
        std::ifstream in(base_ + "/audit.log");
        std::vector<json> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }

    std::string base_;
    std::unique_ptr<audit::AuditLog> audit_;
};

TEST_F(PadConsoleAccountsTest, RightsDecideWhoOpensAndDrivesThePad) {
    const std::string olga = logIn("olga");
    const std::string vic = logIn("vic");
    const std::string pat = logIn("pat");
    // Both log-ins are good; pat is an operator, but of Pad2 only, so the role does not help on
    // Pad1.
    EXPECT_EQ(client_->request("/pad/Pad1", {{"Cookie", vic}}).result_int(), 200);
    EXPECT_EQ(client_->request("/pad/Pad1", {{"Cookie", pat}}).result_int(), 403);

    json first;
    auto driver = openAs(olga, &first);
    EXPECT_EQ(first["type"], "snapshot");
    EXPECT_EQ(first["readOnly"], false);
    EXPECT_EQ(eventOf(*driver, {{"action", "click"}, {"widget", "Pad1.BtnPt2"}}),
              "OnEvent Pad1.BtnPt2 Pad1.Layout2x2");

    auto viewer = openAs(vic, &first);
    EXPECT_EQ(first["readOnly"], true);
    // Nothing recorded within the 1.5 seconds of eventOf(): the viewer's click did not reach the
    // module.
    EXPECT_EQ(eventOf(*viewer, {{"action", "click"}, {"widget", "Pad1.BtnPt2"}}), "(none)");
    json refusal;
    // Widget changes may lie before the refusal on this socket, so the loop reads past them.
    do
        refusal = WebTestClient::readJson(*viewer);
    while (refusal["type"] != "refused");
    EXPECT_NE(refusal["message"].get<std::string>().find("read-only"), std::string::npos);

    auto stranger = openAs(pat, &first);
    EXPECT_EQ(first["type"], "refused");
    // After its refusal the socket is closed, so reading on throws.
    EXPECT_THROW(WebTestClient::readText(*stranger), boost::system::system_error);

    // Each line becomes user, action and pad, and the four expected are looked for in any order,
    // so other lines may lie between them.
    std::vector<std::string> seen;
    for (const json& line : trail())
        seen.push_back(line.value("user", "") + " " + line.value("action", "") + " " +
                       line.value("pad", ""));
    for (const char* expected : {"olga click Pad1", "vic click refused Pad1",
                                 "pat page refused Pad1", "pat open refused Pad1"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
}

// What a pad's station shows reaches only accounts with a right on that
// wall (the one chosen in the pad's monitor list): the others get the wall
// withheld and none of its media, also once the pad switches walls.
TEST_F(PadConsoleAccountsTest, AWallReachesOnlyTheAccountsWithARightOnIt) {
    // Entry 0 of the list SetUp() filled; the wall's name has to match the one in wes's rights.
    loop_.onLoop([this] { model_.setSelection("Pad1.MonitorList", 0); }); // Lobby
    json first;
    auto withRight = openAs(logIn("wes"), &first);
    auto without = openAs(logIn("vic"), &first);
    const json wall{{"station", "up"},
                    {"positions", {{"D1", {{"label", "Entrance"}, {"play", ""}, {"stream", ""}}}}}};
    loop_.onLoop([&] { console_->showWall("Pad1", wall); });
    // Reads past link and widget messages to the next wall and returns a copy of it.
    const auto nextWall = [](WebTestClient::WebSocket& ws) {
        for (json message;;)
            if ((message = WebTestClient::readJson(ws))["type"] == "wall")
                return message["wall"];
    };
    EXPECT_EQ(nextWall(*withRight), wall);
    const json withheld = nextWall(*without);
    EXPECT_EQ(withheld["station"], "withheld");
    EXPECT_EQ(withheld.dump().find("Entrance"), std::string::npos) << withheld;
    json later;
    auto latecomer = openAs(logIn("vic"), &later);
    // The snapshot of a page opened later must withhold the wall too, not only the message sent at
    // the change.
    EXPECT_EQ(later["wall"]["station"], "withheld");

    const json show{{"action", "show"}, {"positions", json::array({json::array({"Main", "D1"})})}};
    WebTestClient::send(*without, show);
    WebTestClient::send(*withRight, show);
    // What the pad's pages show together, once it is what is expected (or
    // after a second).
    const auto shownBecomes = [this](const PadMedia::Shown& expected) {
        PadMedia::Shown result;
        for (int i = 0; i < 200; ++i) {
            loop_.onLoop([&] { result = console_->media().shownOf("Pad1"); });
            if (result == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return result;
    };
    EXPECT_EQ(shownBecomes({{"Main", "D1"}}), (PadMedia::Shown{{"Main", "D1"}}))
        << "the page with the right shows it";
    // Only the page without the right asks now: nothing of the wall is relayed for it.
    withRight->close(boost::beast::websocket::close_code::normal);
    // The same request once more from vic's page: with wes's page gone, the pad's shown set must
    // run down to empty.
    WebTestClient::send(*without, show);
    EXPECT_TRUE(shownBecomes({}).empty());

    // The pad switches to a wall nobody here may see: its next report is withheld too.
    auto switched = openAs(logIn("wes"), &first);
    // Entry 1 is not in wes's rights, so the same report that was shown in full under entry 0 must
    // now come withheld.
    loop_.onLoop([this] { model_.setSelection("Pad1.MonitorList", 1); });
    loop_.onLoop([&] { console_->showWall("Pad1", wall); });
    json message;
    // A wall message of before the switch may be read first, so the loop goes on to the withheld
    // one.
    do
        message = nextWall(*switched);
    while (message["station"] != "withheld");
    EXPECT_EQ(message.dump().find("Entrance"), std::string::npos);
}

} // namespace
} // namespace kx::host
