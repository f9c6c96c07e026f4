// The module end to end through the scenario harness: per input a new
// ScenarioRunner (a "ScreenDeck" service with its Ctrl, HelperCtrl, PkCtrl and
// AsCtrl endpoints), a pad "Gate" with a play panel and a 2x2 layout, and its
// video box endpoint VfCtrl.Gate connected. Then every line of the input
// becomes one directive line: its first byte picks the kind, the rest is a raw
// command line for PkCtrl, Ctrl or VfCtrl.Gate, or the choices of a widget
// event composed here (OnEvent, DragDrop_DropData with any bytes and length,
// ComboBox_ItemChange, DateTimePicker_QueryValueResult) or of a connection
// event. The runner takes what a call may end in (assertions, parse errors,
// standard exceptions) and prints it; a crash, a sanitizer report or any
// other exception is a fault.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "harness/HarnessOutput.h"
#include "harness/ScenarioRunner.h"

using namespace kx;

namespace {

#include "ModuleNames.inc"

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
    Session() {
        run(R"(Ctrl sd:AddScreenDeckWindow "Gate" 0 0 640 480 "" ":use_play_panel::layout2x2:")");
        run("@connect VfCtrl.Gate");
    }

    ~Session() {
        // As `screendeck-host script` ends: the release prints nothing.
        capture.reset();
        output.mute();
        runner.reset();
    }

    void step(std::string_view line) {
        if (line.empty())
            return;
        Choices choices(line.substr(1));
        switch (static_cast<uint8_t>(line[0]) % 8) {
        case 0:
            run("PkCtrl " + std::string(choices.rest()));
            break;
        case 1:
            run("Ctrl " + std::string(choices.rest()));
            break;
        case 2:
            run("VfCtrl.Gate " + std::string(choices.rest()));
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
            composer.writeStr(target);
            composer.writeStr(cookie);
            composer.writeBytes(payload.data(), payload.size());
            composer.writeInt(length);
            composer.endCmd();
            widgetEvent(composer);
            break;
        }
        case 4: {
            CmdComposer composer;
            composer.beginCmd("pk:OnEvent");
            composer.writeStr(name(choices.byte()));
            composer.writeStr(name(choices.byte()));
            composer.endCmd();
            widgetEvent(composer);
            break;
        }
        case 5: {
            CmdComposer composer;
            composer.beginCmd("pk:ComboBox_ItemChange");
            const std::string list = name(choices.byte());
            const int32_t index = choices.number();
            const std::string text = name(choices.byte());
            composer.writeStr(list);
            composer.writeInt(index);
            composer.writeStr(text);
            composer.writeStr(name(choices.byte()));
            composer.endCmd();
            widgetEvent(composer);
            break;
        }
        case 6: {
            CmdComposer composer;
            composer.beginCmd("pk:DateTimePicker_QueryValueResult");
            const std::string picker = name(choices.byte());
            composer.writeStr(picker);
            composer.writeStr(name(choices.byte()));
            static const int32_t kBase[8] = {2024, 3, 5, 15, 12, 30, 45, 500};
            for (int32_t base : kBase) {
                const uint8_t b = choices.byte();
                composer.writeInt(b == 0xFF ? choices.int32() : base + static_cast<int8_t>(b) / 16);
            }
            composer.writeStr(name(choices.byte()));
            composer.endCmd();
            widgetEvent(composer);
            break;
        }
        default: {
            const uint8_t b = choices.byte();
            const std::string endpoint = b & 0x80 ? "Ctrl" : "VfCtrl.Gate";
            switch (b % 4) {
            case 0:
                run("@connect " + endpoint);
                break;
            case 1:
                run("@disconnect " + endpoint);
                break;
            case 2:
                run("@event " + endpoint + " " + std::to_string(choices.int32()));
                break;
            default:
                // The shell asks for the video box endpoint again and connects it.
                run("@endpoint VfCtrl.Gate");
                break;
            }
            break;
        }
        }
    }

private:
    std::string name(uint8_t choice) const {
        constexpr size_t kFixed = sizeof(kNames) / sizeof(kNames[0]);
        const size_t index = choice % (kFixed + learned.size());
        return index < kFixed ? std::string(kNames[index]) : learned[index - kFixed];
    }

    void widgetEvent(const CmdComposer& composer) { run("PkCtrl " + std::string(composer.line())); }

    // One directive to the runner; then what it printed is echoed and learnt from.
    void run(const std::string& directive) {
        runner->runLine(directive);
        const std::string text = stream.str();
        const std::string_view printed = std::string_view(text).substr(seen);
        seen = text.size();
        if (echo)
            echoed(directive, printed);
        learn(printed);
    }

    // SD_FUZZ_ECHO=1: the directives as a scenario file, each followed by the
    // lines it printed as comments; `screendeck-host script` replays it.
    static void echoed(std::string_view directive, std::string_view printed) {
        std::fwrite(directive.data(), 1, directive.size(), stderr);
        std::fputc('\n', stderr);
        for (std::string_view rest = printed; !rest.empty();) {
            const size_t lf = rest.find('\n');
            const std::string_view line = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            std::fprintf(stderr, "# %.*s\n", static_cast<int>(line.size()), line.data());
        }
    }

    // The texts of what the module sent to the widget service, as more names
    // to pick from.
    void learn(std::string_view printed) {
        for (std::string_view rest = printed; !rest.empty() && learned.size() < 256;) {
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

    const bool echo = std::getenv("SD_FUZZ_ECHO") != nullptr;
    std::ostringstream stream;
    harness::HarnessOutput output{stream};
    std::unique_ptr<harness::LogCapture> capture = std::make_unique<harness::LogCapture>(output);
    std::unique_ptr<ICmdServiceFactory> factory = ScreenDeck_createScreenDeckServiceFactory();
    std::unique_ptr<harness::ScenarioRunner> runner =
        std::make_unique<harness::ScenarioRunner>(factory.get(), output);
    std::vector<std::string> learned;
    size_t seen = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session session;
    for (std::string_view line : fuzz::splitLines(data, size))
        session.step(line);
    return 0;
}
