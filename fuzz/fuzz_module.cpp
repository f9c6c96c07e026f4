// The module end to end through its service, wired as the scenario harness
// wires it: a "ScreenDeck" service, its Ctrl, HelperCtrl, PkCtrl and AsCtrl
// endpoints, a pad "Gate" with a play panel and a 2x2 layout, and its video box
// endpoint VfCtrl.Gate connected. Then every line of the input becomes one
// step: its first byte picks the kind, the rest is a raw command line for
// PkCtrl, Ctrl or VfCtrl.Gate, or the choices of a widget event built here
// (OnEvent, DragDrop_DropData with any bytes and length, ComboBox_ItemChange,
// DateTimePicker_QueryValueResult) or of a connection event.
// Allowed: CmdParseError and kx::AssertionException; anything else is a fault.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Basekit/AssertionException.h"
#include "FuzzSupport.h"
#include "HarnessOutput.h"
#include "Recorders.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdHandler.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/CmdService.h"
#include "Switchyard/ServiceEndpoint.h"

using namespace kx;

namespace {

#include "ModuleNames.inc"

class Event final : public ICmdEvent {
public:
    explicit Event(int kind) : kind(kind) {}
    int getKind() const override { return kind; }

private:
    int kind;
};

// Runs fn; what the module may end a call in is taken, anything else stops.
template <class Fn> void guarded(Fn&& fn) {
    try {
        fn();
    } catch (const CmdParseError& e) {
        fuzz::touch(e.what());
    } catch (const AssertionException& e) {
        fuzz::touch(e.what());
    } catch (const std::exception& e) {
        fuzz::fault("the module threw an unexpected exception:", e.what());
    } catch (...) {
        fuzz::fault("the module threw a non-standard exception");
    }
}

// Reads the choices of a structured step off the front of a line.
class Choices {
public:
    explicit Choices(std::string_view bytes) : bytes(bytes) {}
    uint8_t byte() {
        if (bytes.empty())
            return 0;
        const auto b = static_cast<uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        return b;
    }
    int32_t int32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return static_cast<int32_t>(v);
    }
    // A small integer mostly, now and then any.
    int32_t number() {
        const uint8_t b = byte();
        if (b == 0xFF)
            return int32();
        return static_cast<int32_t>(b) - 8;
    }
    std::string_view rest() const { return bytes; }

private:
    std::string_view bytes;
};

class Session {
public:
    Session() : output(stream), capture(output) {
        service = factory->createService("ScreenDeck", nullptr);
        for (const char* name : {"Ctrl", "HelperCtrl", "PkCtrl", "AsCtrl"})
            guarded([&] { obtain(name); });
        command("Ctrl", R"(sd:AddScreenDeckWindow "Gate" 0 0 640 480 "" ":use_play_panel::layout2x2:")");
        connectRequested();
        guarded([&] { obtain("VfCtrl.Gate"); });
        event("VfCtrl.Gate", kCmdEventConnected);
        learn();
    }

    ~Session() {
        // As the host does: every endpoint disconnected, newest first, then
        // the service; the recorders after it.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            Connection* connection = *it;
            guarded([connection] { connection->endpoint->disconnect(); });
        }
        service.reset();
        // SD_FUZZ_ECHO=1 prints what crossed the module's boundary, for replaying an input.
        if (std::getenv("SD_FUZZ_ECHO") != nullptr)
            std::fputs(stream.str().c_str(), stderr);
    }

    void step(std::string_view line) {
        if (line.empty())
            return;
        Choices choices(line.substr(1));
        switch (static_cast<uint8_t>(line[0]) % 8) {
        case 0:
            command("PkCtrl", choices.rest());
            break;
        case 1:
            command("Ctrl", choices.rest());
            break;
        case 2:
            command("VfCtrl.Gate", choices.rest());
            break;
        case 3: {
            // DragDrop_DropData target cookie bytes length
            const std::string target = name(choices.byte());
            const std::string cookie = name(choices.byte());
            const uint8_t how = choices.byte();
            std::string_view payload = choices.rest();
            int32_t length = static_cast<int32_t>(payload.size());
            if (how % 4 == 1)
                length += static_cast<int8_t>(choices.byte());
            else if (how % 4 == 2)
                length = choices.int32();
            CmdComposer composer;
            composer.beginCmd("pk:DragDrop_DropData");
            composer.writeStr(target.c_str());
            composer.writeStr(cookie.c_str());
            composer.writeBytes(payload.data(), payload.size());
            composer.writeInt(length);
            composer.endCmd();
            command("PkCtrl", composer.line());
            break;
        }
        case 4: {
            CmdComposer composer;
            composer.beginCmd("pk:OnEvent");
            composer.writeStr(name(choices.byte()).c_str());
            composer.writeStr(name(choices.byte()).c_str());
            composer.endCmd();
            command("PkCtrl", composer.line());
            break;
        }
        case 5: {
            CmdComposer composer;
            composer.beginCmd("pk:ComboBox_ItemChange");
            const std::string list = name(choices.byte());
            const int32_t index = choices.number();
            const std::string text = name(choices.byte());
            composer.writeStr(list.c_str());
            composer.writeInt(index);
            composer.writeStr(text.c_str());
            composer.writeStr(name(choices.byte()).c_str());
            composer.endCmd();
            command("PkCtrl", composer.line());
            break;
        }
        case 6: {
            CmdComposer composer;
            composer.beginCmd("pk:DateTimePicker_QueryValueResult");
            const std::string picker = name(choices.byte());
            composer.writeStr(picker.c_str());
            composer.writeStr(name(choices.byte()).c_str());
            static const int32_t kBase[8] = {2024, 3, 5, 15, 12, 30, 45, 500};
            for (int32_t base : kBase) {
                const uint8_t b = choices.byte();
                composer.writeInt(b == 0xFF ? choices.int32() : base + static_cast<int8_t>(b) / 16);
            }
            composer.writeStr(name(choices.byte()).c_str());
            composer.endCmd();
            command("PkCtrl", composer.line());
            break;
        }
        default: {
            const uint8_t b = choices.byte();
            const int kind = b % 4 == 0 ? kCmdEventConnected
                             : b % 4 == 1 ? kCmdEventDisconnected
                             : b % 4 == 2 ? static_cast<int>(choices.int32())
                                          : 0;
            if (b % 4 == 3) {
                // The shell asks for the video box endpoint again and connects it.
                guarded([&] { connect(obtainUnconnected("VfCtrl.Gate"), true); });
                break;
            }
            event(b & 0x80 ? "Ctrl" : "VfCtrl.Gate", kind);
            break;
        }
        }
        connectRequested();
        learn();
    }

private:
    struct Connection {
        ServiceEndpoint* endpoint = nullptr;
        std::unique_ptr<harness::RecordingShell> shell;
        std::unique_ptr<harness::RecordingWidgetService> widgets;
        std::unique_ptr<PanelkitCtrlIntf> widgetEvents;
        bool connected = false;
    };

    std::string name(uint8_t choice) {
        constexpr size_t kFixed = sizeof(kNames) / sizeof(kNames[0]);
        const size_t total = kFixed + learned.size();
        const size_t index = choice % total;
        return index < kFixed ? std::string(kNames[index]) : learned[index - kFixed];
    }

    Connection& obtainUnconnected(const std::string& endpointName) {
        auto known = connections.find(endpointName);
        if (known != connections.end())
            return known->second;
        Connection connection;
        connection.endpoint = service->createEndpoint(endpointName.c_str());
        if (connection.endpoint == nullptr)
            fuzz::fault("createEndpoint returned null for", endpointName.c_str());
        if (endpointName == "PkCtrl") {
            auto* face = dynamic_cast<PanelkitCtrlIntf*>(connection.endpoint->getHandler());
            if (face == nullptr)
                fuzz::fault("PkCtrl does not speak the widget protocol");
            connection.shell = std::make_unique<harness::RecordingShell>(output, endpointName);
            connection.widgets = std::make_unique<harness::RecordingWidgetService>(output, endpointName);
            connection.widgetEvents = Panelkit_createPanelkitCtrlIntfImpl(connection.shell.get(), face, "pk:");
        } else if (endpointName == "HelperCtrl") {
            connection.shell = std::make_unique<harness::RecordingShell>(
                output, endpointName, [this](std::string_view sent) { noteSentToHelper(sent); });
        } else {
            connection.shell = std::make_unique<harness::RecordingShell>(output, endpointName);
        }
        return connections.emplace(endpointName, std::move(connection)).first->second;
    }

    void connect(Connection& connection, bool again) {
        if (connection.connected && !again)
            return;
        if (connection.widgets) {
            connection.endpoint->attachPeer(connection.widgets.get());
            connection.widgets->attachPeer(connection.endpoint);
        } else {
            connection.endpoint->shellConnectEx(connection.shell.get(), nullptr);
        }
        if (!connection.connected) {
            connection.connected = true;
            order.push_back(&connection);
        }
    }

    Connection& obtain(const std::string& endpointName) {
        Connection& connection = obtainUnconnected(endpointName);
        connect(connection, false);
        return connection;
    }

    void command(const std::string& endpointName, std::string_view line) {
        guarded([&] {
            CmdParser parser(line);
            Connection& connection = obtain(endpointName);
            CmdHandler* handler = connection.widgetEvents ? connection.widgetEvents.get()
                                                          : connection.endpoint->getHandler();
            handler->handleCmd(&parser);
        });
    }

    void event(const std::string& endpointName, int kind) {
        guarded([&] {
            Connection& connection = obtain(endpointName);
            Event e(kind);
            connection.endpoint->getHandler()->handleEvent(&e);
        });
    }

    void noteSentToHelper(std::string_view line) {
        try {
            CmdParser parser(line);
            if (std::string_view(parser.getLastCmd("sdh:")) != "Helper_SetupVidframeConnection")
                return;
            parser.getStr();
            parser.getStr();
            requested.emplace_back(parser.getStr());
        } catch (const CmdParseError&) {
        }
    }

    void connectRequested() {
        std::vector<std::string> names;
        names.swap(requested);
        for (const std::string& endpointName : names)
            guarded([&] { obtain(endpointName); });
    }

    // The texts of what the module sent to the widget service, as more names
    // to pick from.
    void learn() {
        const std::string text = stream.str();
        std::string_view rest = std::string_view(text).substr(seen);
        seen = text.size();
        while (!rest.empty() && learned.size() < 256) {
            const size_t lf = rest.find('\n');
            const std::string_view line = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            if (!line.starts_with("PkCtrl pk:"))
                continue;
            try {
                CmdParser parser(line.substr(7));
                char flag = 0;
                while (const char* token = parser.getTokenNull(&flag))
                    if (flag == '"' && std::strlen(token) < 64)
                        learned.emplace_back(token);
            } catch (const CmdParseError&) {
            }
        }
    }

    std::ostringstream stream;
    harness::HarnessOutput output;
    harness::LogCapture capture;
    std::unique_ptr<ICmdServiceFactory> factory = ScreenDeck_createScreenDeckServiceFactory();
    std::map<std::string, Connection> connections;
    std::vector<Connection*> order;
    std::vector<std::string> requested;
    std::vector<std::string> learned;
    size_t seen = 0;
    // Last: destroyed first, before the recorders it may point at.
    std::unique_ptr<CmdService> service;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session session;
    for (std::string_view line : fuzz::splitLines(data, size))
        session.step(line);
    return 0;
}
