// What a simulator served, one JSON object a line, for tests and for a person
// checking what a wall asked of its cameras.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

namespace kx::cameras {

// Lines:
//   {"event":"connect","server":"<address>:<port>","at":<unix seconds>}
//   {"event":"play","server":...,"camera":"<label>","path":"/live/1",
//    "kind":"live"|"playback","start":<unix seconds>,"rate":<rate>,"at":...}
// A live stream's start is the time it began. No login field is written.
// Safe to call from any thread; each line is flushed as it is written.
class ServedRecord {
public:
    // An empty path records nothing. Throws std::runtime_error when the file
    // cannot be opened.
    explicit ServedRecord(const std::string& path);

    void connected(const std::string& server);
    void played(const std::string& server, const std::string& camera, const std::string& path,
                bool live, int64_t start, double rate);

private:
    void write(const std::string& line);

    std::mutex mutex_;
    std::ofstream out_;
    bool enabled_;
};

} // namespace kx::cameras
