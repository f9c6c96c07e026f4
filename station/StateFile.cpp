// Writing the station's state as its own commands, and reading it back
// through the same decoding proxy the pads' lines go through.
#include "station/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "Basekit/AssertionException.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/ISwitchyard.h"
#include "Vidframe/VidframeProtocol.h"
#include "station/StateCommands.h"

namespace kx::station {
namespace {

constexpr std::string_view kHeader = "@vidframe-state 1";
constexpr std::string_view kEndWord = "@end ";

// The shell the writing proxy composes through: each command one line of text.
class TextShell final : public ISwitchyard {
public:
    CmdComposer* getComposer() override { return &composer_; }
    void sendCmd(CmdComposer* composer) override {
        text.append(composer->line());
        text.push_back('\n');
        ++lines;
    }
    void detachHandler(CmdHandler*) override {}

    std::string text;
    size_t lines = 0;

private:
    CmdComposer composer_;
};

// Applies decoded commands to the state being loaded. A command that the
// state refuses (a position or tour it does not know, a definition past its
// limits) means a damaged file.
class StateBuilder final : public StateCommands {
public:
    explicit StateBuilder(StationState& state) : StateCommands(state, systemSeconds) {}

    // What a station writes holds none of these; finding one means a foreign file.
    void SetEvent(const char*, const char*, const char*) override { refuse("SetEvent"); }
    void OnDisplayEvent(int, const char*, const char*) override { refuse("OnDisplayEvent"); }
    void StopTour(const char*) override { refuse("StopTour"); }
    void AddChannel_SM(const NetworkVideoSourceRec&, char*, char*, char*) override {
        refuse("AddChannel_SM");
    }

private:
    void notApplied(const char*, CommandRejection why, std::string_view name) override {
        throw StateFileError(
            std::string(why == CommandRejection::NoTour ? "no tour" : "no position") + " '" +
            std::string(name) + "'");
    }
    void refused(std::string_view text) override { throw StateFileError(std::string(text)); }
    // The file holds what the station had; a tour item it skipped then is skipped again.
    void warn(std::string_view) override {}
    [[noreturn]] static void refuse(const char* operation) {
        throw StateFileError(std::string(operation) + " does not belong in a state file");
    }
};

[[noreturn]] void fileFault(const std::string& path, const std::string& why) {
    throw StateFileError("state file " + path + ": " + why);
}

} // namespace

std::string composeStateFile(const StationState& state) {
    TextShell shell;
    const auto proxy = Ravelin_createVidframeProtocolImpl(&shell, nullptr, "vf:");
    state.catalogue().exportTo(proxy.get());
    for (const auto& [key, value] : state.patternTypeConfig())
        proxy->SetPatternTypeConfig(key.first.c_str(), key.second.c_str(), value);
    for (const auto& [key, value] : state.configInts())
        proxy->SetConfigInt(key.c_str(), value);
    for (const auto& [setName, set] : state.patternSets()) {
        const char* name = setName.c_str();
        proxy->SetActiveLayoutPattern(name, set.layoutType.c_str(), "");
        for (const auto& [position, held] : set.positions) {
            // Placing a source clears play mode and seek: it goes first.
            if (held.source)
                proxy->SetLayoutSource(name, *held.source);
            else
                proxy->RemoveLayoutSource(name, position.c_str());
            if (!held.playMode.empty())
                proxy->DoPlayCmd(name, position.c_str(), held.playMode.c_str());
            if (const auto& seek = held.lastSeek)
                proxy->PlaySeek(name, position.c_str(), seek->time, seek->mode.c_str(),
                                seek->text1.c_str(), seek->text2.c_str(), seek->text3.c_str());
        }
        if (!set.runningTour.empty())
            proxy->SwitchTour(name, set.runningTour.c_str());
    }
    return std::string(kHeader) + "\n" + shell.text + std::string(kEndWord) +
           std::to_string(shell.lines) + "\n";
}

void parseStateFile(std::string_view text, StationState& state) {
    StateBuilder builder(state);
    const auto proxy = Ravelin_createVidframeProtocolImpl(nullptr, &builder, "vf:");
    CmdParser parser;
    size_t number = 0;
    size_t commands = 0;
    bool ended = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            throw StateFileError("line " + std::to_string(number + 1) + " has no line feed");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (number == 1) {
            if (line != kHeader)
                throw StateFileError(where + "not a station state file");
            continue;
        }
        if (ended)
            throw StateFileError(where + "text after the end line");
        if (line.starts_with(kEndWord)) {
            int64_t count = 0;
            if (!CmdParser::readInteger(line.substr(kEndWord.size()), 0, INT32_MAX, &count) ||
                static_cast<size_t>(count) != commands)
                throw StateFileError(where + "the end line does not count the commands");
            ended = true;
            continue;
        }
        try {
            parser.parse(line);
            if (!proxy->handleCmd(&parser))
                throw StateFileError(where + "unknown command");
        } catch (const CmdParseError& error) {
            throw StateFileError(where + error.what());
        } catch (const AssertionException& error) {
            throw StateFileError(where + error.what());
        } catch (const StateFileError& error) {
            throw StateFileError(where + error.what());
        }
        ++commands;
    }
    if (number == 0)
        throw StateFileError("the file is empty");
    if (!ended)
        throw StateFileError("the file ends before its end line (cut short?)");
}

bool loadStateFile(const std::string& path, StationState& state) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        fileFault(path, error.message());
    if (status.type() != std::filesystem::file_type::regular)
        fileFault(path, "not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fileFault(path, std::string("cannot be read: ") + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        fileFault(path, "read failed");
    try {
        parseStateFile(text.str(), state);
    } catch (const StateFileError& e) {
        fileFault(path, e.what());
    }
    return true;
}

void saveStateFile(const std::string& path, const StationState& state) {
    const std::string text = composeStateFile(state);
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fileFault(temporary, std::string("cannot be written: ") + std::strerror(errno));
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            fileFault(temporary, "write failed: " + why);
        }
        written += static_cast<size_t>(n);
    }
    // On disk before it takes the old file's place, so a crash right after
    // the rename cannot leave an empty or partial file under the name.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        fileFault(temporary, "sync failed: " + why);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        fileFault(path, "rename failed: " + why);
    }
    // The rename itself is on disk once the folder is.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace kx::station
