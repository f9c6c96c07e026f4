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

#include <openssl/evp.h>

#include "Basekit/AssertionException.h"
#include "Basekit/Hex.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "Switchyard/ISwitchyard.h"
#include "Vidframe/VidframeProtocol.h"
#include "station/StateCommands.h"

namespace kx::station {
namespace {

constexpr std::string_view kHeader = "@vidframe-state 1";
constexpr std::string_view kEndWord = "@end ";
constexpr std::string_view kDigestWord = " sha256:";
constexpr size_t kDigestDigits = 64;

// Lower-case hex of the SHA-256 of text.
std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw StateFileError("SHA-256 is not available");
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex.append(hex::kPairs[digest[i]].data(), 2);
    return hex;
}

// Checks "<count>[ sha256:<digest>]" after the end word against the
// commands read and the text before the end line.
void checkEndLine(std::string_view rest, size_t commands, std::string_view before) {
    const size_t digestAt = rest.find(kDigestWord);
    int64_t count = 0;
    if (!CmdParser::readInteger(rest.substr(0, digestAt), 0, INT32_MAX, &count) ||
        static_cast<size_t>(count) != commands)
        throw StateFileError("the end line does not count the commands");
    if (digestAt == std::string_view::npos)
        return; // written before files had a digest
    const std::string_view digest = rest.substr(digestAt + kDigestWord.size());
    if (digest.size() != kDigestDigits)
        throw StateFileError("the end line's digest is not 64 hex digits");
    if (digest != sha256Hex(before))
        throw StateFileError("the digest does not match the lines before it (damaged file)");
}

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
    std::string text = std::string(kHeader) + "\n" + shell.text;
    const std::string digest = sha256Hex(text);
    text.append(kEndWord).append(std::to_string(shell.lines)).append(kDigestWord).append(digest);
    text.push_back('\n');
    return text;
}

void parseStateFile(std::string_view text, StationState& state) {
    const std::string_view whole = text;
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
            const size_t lineStart = whole.size() - text.size() - end - 1;
            try {
                checkEndLine(line.substr(kEndWord.size()), commands, whole.substr(0, lineStart));
            } catch (const StateFileError& error) {
                throw StateFileError(where + error.what());
            }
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
        } catch (const StationRefusal& error) {
            throw StateFileError(where + error.what());
        }
        ++commands;
    }
    if (number == 0)
        throw StateFileError("the file is empty");
    if (!ended)
        throw StateFileError("the file ends before its end line (cut short?)");
}

void checkStateFolder(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string folder = parent.empty() ? "." : parent;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return;
    // Whoever may write to the folder may put a file of theirs in the place
    // of ours, or a link where we write; a sticky folder of ours lets others
    // add files but not replace ours, and lets us remove theirs.
    const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
    const bool stickyAndOurs = (status.st_mode & S_ISVTX) != 0 && status.st_uid == ::geteuid();
    if (othersWrite && !stickyAndOurs)
        fileFault(path, "its folder " + folder +
                            " is writable by other users; keep the state in a folder only this "
                            "user can write to (chmod o-w " +
                            folder + ")");
}

bool loadStateFile(const std::string& path, StationState& state) {
    // Also for a first start: the file will be written there.
    checkStateFolder(path);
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

std::string previousStateFile(const std::string& path) { return path + ".1"; }

LoadedState loadStateFileOrPrevious(const std::string& path, StationState& state) {
    try {
        return {loadStateFile(path, state) ? LoadedState::From::File : LoadedState::From::Nothing,
                ""};
    } catch (const StateFileError& refusal) {
        // What the failed load applied is discarded with it.
        state = StationState(state.limits());
        try {
            if (loadStateFile(previousStateFile(path), state))
                return {LoadedState::From::Previous, refusal.what()};
        } catch (const StateFileError& previous) {
            throw StateFileError(std::string(refusal.what()) + "; and " + previous.what());
        }
        throw;
    }
}

namespace {

// Opens path as a new file of ours, mode 0600 from the start. What is found in
// its place (a file or link left by a crash, or planted) is removed, never
// opened: unlink takes the link, not its target.
int createNewFile(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0)
        fileFault(path, std::string("cannot be written: ") + std::strerror(errno));
    return fd;
}

// Keeps the file that path holds now as its previous file: a second name
// for it, given under a temporary name and renamed over the previous one, so
// there is a previous file at every moment once there was one. Empty when
// done (or there was nothing to keep), else why not.
std::string keepPreviousFile(const std::string& path) {
    const std::string previous = previousStateFile(path);
    const std::string link = previous + ".tmp";
    if (::link(path.c_str(), link.c_str()) != 0) {
        if (errno == ENOENT)
            return ""; // a first save: nothing to keep
        if (errno != EEXIST || ::unlink(link.c_str()) != 0 ||
            ::link(path.c_str(), link.c_str()) != 0)
            return link + " cannot be made: " + std::strerror(errno);
    }
    if (::rename(link.c_str(), previous.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(link.c_str());
        return previous + " cannot be replaced: " + why;
    }
    return "";
}

} // namespace

std::string saveStateFile(const std::string& path, const StationState& state, KeepPrevious keep) {
    checkStateFolder(path);
    const std::string text = composeStateFile(state);
    const std::string temporary = path + ".tmp";
    const int fd = createNewFile(temporary);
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
    // Saving the state matters more than keeping the one before it.
    std::string notKept = keep == KeepPrevious::Yes ? keepPreviousFile(path) : "";
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temporary.c_str());
        fileFault(path, "rename failed: " + why);
    }
    // The renames themselves are on disk once the folder is.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return notKept;
}

} // namespace kx::station
