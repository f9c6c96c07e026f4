// `screendeck-host drop WINDOW KIND FIELD=VALUE...`: prints the widget event a
// drag source sends when that record is dropped on the display window, as a
// scenario line's command, so that scenarios and tests state a drop by its
// fields. Exit code 0, or 2 for a kind or field that does not exist.
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "cli/CommandLine.h"
#include "commands/Subcommand.h"
#include "demo/DropPayload.h"

namespace kx::host {
namespace {

// The byte that fills a record grown past its layout by --bytes, and how far
// it may grow.
constexpr char kPadding = '\xab';
constexpr size_t kMaxBytes = 1 << 20;

struct DropOptions {
    std::string window;
    std::string kind;
    std::vector<std::string> fields;
    std::optional<size_t> bytes;
    std::optional<int32_t> length;
};

int runDrop(const DropOptions& options) {
    try {
        const DropLayout* layout = findDropLayout(options.kind);
        if (layout == nullptr)
            throw std::invalid_argument("no drop kind " + options.kind);
        std::map<std::string, std::string> fields;
        for (const std::string& field : options.fields) {
            const size_t eq = field.find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("a field is NAME=VALUE, not " + field);
            fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        std::string record = buildDropPayload(layout->kind, fields);
        if (options.bytes)
            record.resize(*options.bytes, kPadding);

        CmdComposer composer;
        composer.beginCmd("pk:DragDrop_DropData");
        composer.writeStr(options.window + ".DropTarget");
        composer.writeStr(options.window + "." + layout->name);
        composer.writeBytes(record.data(), record.size());
        composer.writeInt(options.length.value_or(static_cast<int32_t>(record.size())));
        composer.endCmd();
        std::cout << composer.line() << '\n';
        return cli::kExitDone;
    } catch (const std::invalid_argument& failure) {
        std::cerr << "screendeck-host drop: " << failure.what() << '\n';
        return cli::kExitUsage;
    }
}

const SubcommandRegistration dropRegistration{
    "drop", "Print the widget event of a camera or alarm dropped on a display window",
    [](CLI::App& sub) -> std::function<int()> {
        auto options = std::make_shared<DropOptions>();
        sub.add_option("window", options->window, "The display window, e.g. Gate.LayoutD4")
            ->required();
        sub.add_option("kind", options->kind,
                       "CamDataDrop, AlarmDataDrop, CamDataExDrop or AlarmDataExDrop")
            ->required();
        sub.add_option("fields", options->fields,
                       "NAME=VALUE: sourceNo, address, deviceType, eventTime, cmdPort, livePort, "
                       "playbackPort, userName, password");
        sub.add_option("--bytes", options->bytes,
                       "Cut the record to N bytes, or grow it with 0xab bytes")
            ->check(CLI::Range(size_t{0}, kMaxBytes));
        sub.add_option("--length", options->length,
                       "The length the event states, when it should differ from the bytes");
        return [options] { return runDrop(*options); };
    }};

} // namespace
} // namespace kx::host
