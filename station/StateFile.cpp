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

namespace kx::station {
namespace {

// parseStateFile compares the whole first line with this, so any change to the text makes files
// already written unreadable.
constexpr std::string_view kHeader = "@vidframe-state 1";
// The trailing space is part of the word: the reader takes everything after it as the count, so
// "@end 12" leaves "12".
constexpr std::string_view kEndWord = "@end ";

// The shell the writing proxy composes through: each command one line of text.
class TextShell final : public ISwitchyard {
public:
    // One composer serves every command, so a command has to be sent before the next is composed.
    CmdComposer* getComposer() override { return &composer_; }
    // The line feed added here is what parseStateFile splits on, and it demands one after every
    // line.
    void sendCmd(CmdComposer* composer) override {
        text.append(composer->line());
        text.push_back('\n');
        ++lines;
    }
    // The shell keeps no handlers, so there is nothing to detach.
    void detachHandler(CmdHandler*) override {}

    std::string text;
    // Commands sent so far; composeStateFile writes it after the end word.
    size_t lines = 0;

private:
    CmdComposer composer_;
};

// The pointers refer into texts, which must stay alive and unchanged while the list is used. The
// closing null keeps data() non-null for an empty list and is not counted: two texts give three
// entries, while the callers pass 2 as the count.
std::vector<const char*> pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> list;
    list.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        list.push_back(text.c_str());
    list.push_back(nullptr);
    return list;
}

// Applies decoded commands to the state being loaded. A command that the
// state refuses (a position or tour it does not know) means a damaged file.
class StateBuilder final : public VidframeProtocol {
public:
    explicit StateBuilder(StationState& state) : state_(state) {}

    void SetConfigInt(const char* key, int value) override { state_.setConfigInt(key, value); }
    void SetActiveLayoutPattern(const char* set, const char* type, const char* options) override {
        // The result is dropped: loading has no subscriber to send layout reports to.
        state_.setActiveLayoutPattern(set, type, options);
    }
    void SetLayoutSource(const char* set, const NetworkVideoSourceRec& source) override {
        require(state_.setLayoutSource(set, source), "no position", source.sourceId);
    }
    void RemoveLayoutSource(const char* set, const char* position) override {
        require(state_.removeLayoutSource(set, position), "no position", position);
    }
    void SwitchTour(const char* set, const char* tour) override {
        require(state_.switchTour(set, tour), "no tour", tour);
    }
    void DoPlayCmd(const char* set, const char* position, const char* mode) override {
        require(state_.doPlayCmd(set, position, mode), "no position", position);
    }
    void PlaySeek(const char* set, const char* position, const CTimestamp& time, const char* mode,
                  const char* text1, const char* text2, const char* text3) override {
        require(state_.playSeek(set, position, {time, mode, text1, text2, text3}), "no position",
                position);
    }
    void AddChannel(const NetworkVideoSourceRec& channel) override { state_.addChannel(channel); }
    void AddPattern(const char* pattern, const char* type, const char* options, int count,
                    const char* const* names) override {
        // Copies exactly count names, so the null that ends the written array is not read as a
        // name.
        state_.addPattern(pattern, {type, options, {names, names + count}});
    }
    void AddTour(const char* tour, int param1, int param2, int count,
                 const char* const* names) override {
        state_.addTour(tour, {param1, param2, {names, names + count}});
    }
    void SetPatternTypeConfig(const char* type, const char* setting, int value) override {
        state_.setPatternTypeConfig(type, setting, value);
    }
    // What a station writes holds none of these; finding one means a foreign file.
    void SetEvent(const char*, const char*, const char*) override { refuse("SetEvent"); }
    void OnDisplayEvent(int, const char*, const char*) override { refuse("OnDisplayEvent"); }
    void StopTour(const char*) override { refuse("StopTour"); }
    void AddChannel_SM(const NetworkVideoSourceRec&, char*, char*, char*) override {
        refuse("AddChannel_SM");
    }

private:
    static void require(bool applied, const char* what, const std::string& name) {
        if (!applied)
            throw StateFileError(std::string(what) + " '" + name + "'");
    }
    [[noreturn]] static void refuse(const char* operation) {
        throw StateFileError(std::string(operation) + " does not belong in a state file");
    }

    StationState& state_;
};

[[noreturn]] void fileFault(const std::string& path, const std::string& why) {
    throw StateFileError("state file " + path + ": " + why);
}

} // namespace

// Replays the state through the encoding proxy, which sends each command to the shell as a line.
// The order matters because the loader applies lines one by one and throws on a name the state
// does not have yet: definitions and settings come first, then each pattern set.
std::string composeStateFile(const StationState& state) {
    TextShell shell;
    const auto proxy = Ravelin_createVidframeProtocolImpl(&shell, nullptr, "vf:");
    for (const auto& [id, channel] : state.channels())
        proxy->AddChannel(channel);
    for (const auto& [name, pattern] : state.patterns())
        proxy->AddPattern(name.c_str(), pattern.patternType.c_str(), pattern.options.c_str(),
                          static_cast<int>(pattern.channels.size()),
                          pointers(pattern.channels).data());
    for (const auto& [name, tour] : state.tours())
        proxy->AddTour(name.c_str(), tour.param1, tour.param2, static_cast<int>(tour.items.size()),
                       pointers(tour.items).data());
    for (const auto& [key, value] : state.patternTypeConfig())
        proxy->SetPatternTypeConfig(key.first.c_str(), key.second.c_str(), value);
    for (const auto& [key, value] : state.configInts())
        proxy->SetConfigInt(key.c_str(), value);
    for (const auto& [setName, set] : state.patternSets()) {
        const char* name = setName.c_str();
        // The layout goes before the set's positions, since the loader refuses a position line
        // when the state does not have that position.
        proxy->SetActiveLayoutPattern(name, set.layoutType.c_str(), "");
        // Every position gets a line, even an empty one: without a source it is written as a
        // removal, so the loader clears whatever the position would hold. Play mode and seek lines
        // appear only when there is something to restore.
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
        // This needs the tour's AddTour line, written above; without it the loader stops with "no
        // tour".
        if (!set.runningTour.empty())
            proxy->SwitchTour(name, set.runningTour.c_str());
    }
    // Two commands give four lines: the header, the commands and "@end 2". The header and the end
    // line are not counted.
    return std::string(kHeader) + "\n" + shell.text + std::string(kEndWord) +
           std::to_string(shell.lines) + "\n";
}

// Applies each command as soon as its line is read, so when this throws, the commands before the
// bad line are already in state. A caller that must not keep a partial state should load into a
// fresh one and discard it on failure.
void parseStateFile(std::string_view text, StationState& state) {
    StateBuilder builder(state);
    // This proxy only decodes, handing commands to the builder, so it gets no shell to send
    // through.
    const auto proxy = Ravelin_createVidframeProtocolImpl(nullptr, &builder, "vf:");
    CmdParser parser;
    size_t number = 0;
    size_t commands = 0;
    bool ended = false;
    while (!text.empty()) {
        // The last line needs its line feed too; a file cut in the middle of a line is caught
        // here.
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
            // The header advances number but not commands, so messages give the real line in the
            // file while the count matches the writer's.
            continue;
        }
        if (ended)
            throw StateFileError(where + "text after the end line");
        // The end line is taken out before the parser sees it, as it is not a station command.
        if (line.starts_with(kEndWord)) {
            int64_t count = 0;
            // The count is compared only if it was read as an integer from 0 to INT32_MAX. With
            // three commands applied, "@end 2" and "@end x" both fail.
            if (!CmdParser::readInteger(line.substr(kEndWord.size()), 0, INT32_MAX, &count) ||
                static_cast<size_t>(count) != commands)
                throw StateFileError(where + "the end line does not count the commands");
            ended = true;
            continue;
        }
        // Decoding errors are turned into StateFileError because that is the only type
        // loadStateFile catches to add the path.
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
        // Reached only after a command was decoded and applied without an error.
        ++commands;
    }
    if (number == 0)
        throw StateFileError("the file is empty");
    // A file cut exactly between two lines has only whole lines, so the absent end line is the one
    // sign of the loss.
    if (!ended)
        throw StateFileError("the file ends before its end line (cut short?)");
}

// Returns false, with state untouched, only when there is no such file, which lets the caller
// start afresh. Any other trouble throws StateFileError.
bool loadStateFile(const std::string& path, StationState& state) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before error, because status() may set the error code for a missing path as well.
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        fileFault(path, error.message());
    if (status.type() != std::filesystem::file_type::regular)
        fileFault(path, "not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fileFault(path, std::string("cannot be read: ") + std::strerror(errno));
    // An empty file leaves this text empty, and parseStateFile then throws "the file is empty".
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

// Writes a complete new file beside the old one and then renames it, so a failure before the
// rename leaves the old file as it was. Saves to the same path share one temporary name and must
// not overlap.
void saveStateFile(const std::string& path, const StationState& state) {
    const std::string text = composeStateFile(state);
    const std::string temporary = path + ".tmp";
    // A temporary file left by an interrupted save is emptied and reused. A newly created one can
    // be read and written by its owner only.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fileFault(temporary, std::string("cannot be written: ") + std::strerror(errno));
    size_t written = 0;
    // One write may take only part of the text: if 4096 of 10000 bytes go out, the next call
    // starts at offset 4096 with 5904 left. An interrupted call is simply repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure too, otherwise the loop could go on for ever.
        if (n <= 0) {
            // The reason is taken before close and unlink, which can overwrite errno.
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
    // The temporary name is in the same folder, so this replaces the old file in one step: whoever
    // opens the path gets the old file or the new one, whole.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        fileFault(path, "rename failed: " + why);
    }
    // The rename itself is on disk once the folder is.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, so "." is opened for it. The new file is already
    // in place here, so a folder that cannot be opened does not make the save fail.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace kx::station
