// The simulator's record, as JSON lines.
#include "cameras/ServedRecord.h"

#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace kx::cameras {
namespace {

// Seconds since the Unix epoch from the wall clock, as a double so that "at" keeps its fraction of
// a second.
double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

ServedRecord::ServedRecord(const std::string& path) : enabled_(!path.empty()) {
    if (!enabled_)
        return;
    // Append mode keeps the lines of earlier runs.
    out_.open(path, std::ios::app);
    if (!out_)
        throw std::runtime_error("cannot open the record " + path);
}

void ServedRecord::connected(const std::string& server) {
    write(nlohmann::json{{"event", "connect"}, {"server", server}, {"at", now()}}.dump());
}

void ServedRecord::played(const std::string& server, const std::string& camera,
                          const std::string& path, bool live, int64_t start, double rate) {
    // The replace handler writes U+FFFD for bytes that are not UTF-8, where dump would by default
    // throw out of this call.
    write(nlohmann::json{{"event", "play"},
                         {"server", server},
                         {"camera", camera},
                         {"path", path},
                         {"kind", live ? "live" : "playback"},
                         {"start", start},
                         {"rate", rate},
                         {"at", now()}}
              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ServedRecord::write(const std::string& line) {
    // Set only by the constructor, so it can be read without the lock.
    if (!enabled_)
        return;
    // The callers have built the whole line by now; the lock keeps lines from two threads from
    // mixing.
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
}

} // namespace kx::cameras
