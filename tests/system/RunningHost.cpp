// Starting screendeck-host `run` with the standard host and a control port.
#include "RunningHost.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "demo/DemoSetup.h"

namespace kx::systemtest {
namespace {

using namespace std::chrono_literals;

// The console on a free loopback port besides, for the web widget service.
constexpr const char* kWebSection = R"(
[web]
listen = "127.0.0.1:0"
)";

// In TOML a key belongs to the last table opened above it. The listen line therefore relies on how
// the standard text ends, and the web section can only come after it.
std::string hostConfig(RunningHost::Widgets widgets) {
    // The standard host with a control port on a free loopback port.
    std::string text = std::string(host::standardHostToml()) + "listen = \"127.0.0.1:0\"\n";
    const bool web = widgets == RunningHost::Widgets::Web;
    if (web) {
        const std::string headless = "class = \"HeadlessWidgets\"";
        // The text must contain this exact class line: if find came back empty-handed, replace
        // would throw std::out_of_range.
        text.replace(text.find(headless), headless.size(), "class = \"WebWidgets\"");
    }
    return web ? text + kWebSection : text;
}

} // namespace

TempFile::TempFile(const std::string& text) {
    char pattern[] = "/tmp/sd-system-test-XXXXXX.toml";
    // The 5 is the length of ".toml", which mkstemps keeps while it overwrites the six X's in
    // place; hence a writable array.
    const int fd = mkstemps(pattern, 5);
    // Only the unique name is needed from here on; the text is written through a stream that opens
    // the path itself.
    close(fd);
    path_ = pattern;
    std::ofstream(path_) << text;
}

TempFile::~TempFile() { std::filesystem::remove(path_); }

RunningHost::RunningHost(Widgets widgets) : config_(hostConfig(widgets)) {}

bool RunningHost::start(const std::string& token, const std::vector<std::string>& extraArgs) {
    token_ = token;
    std::vector<std::string> argv{SD_HOST_PROGRAM, "run", "--config", config_.path()};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{"SCREENDECK_CONTROL_TOKEN=" + token_});
    const auto line = process_->readLine(10s);
    const std::string prefix = "control port 127.0.0.1:";
    // The control port line has to be the first one printed; any other line fails the start too.
    if (!line || line->rfind(prefix, 0) != 0)
        return false;
    port_ = static_cast<uint16_t>(std::stoi(line->substr(prefix.size())));
    return true;
}

std::unique_ptr<LoopbackClient> RunningHost::open() {
    auto client = std::make_unique<LoopbackClient>(port_);
    client->send("@open \"Ctrl\" \"" + token_ + "\" \"\" \"\"\n");
    // EXPECT and not ASSERT, since a function that returns a value can't use the latter. The
    // client is returned even after a refusal.
    EXPECT_EQ(client->readLine(5s), "@ok");
    return client;
}

} // namespace kx::systemtest
