// The audit trail of one program: events are queued by any thread and written
// by the log's own thread, at once and at least every second, to a file that
// is rotated by size (FILE, then FILE.1 ... FILE.<keep> for older ones).
// Nothing the caller does waits on the disk; a queue that a stuck disk lets
// grow past its bound drops events and says how many in the trail.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audit/AuditEvent.h"

namespace kx::audit {

struct AuditLogOptions {
    std::string path;
    uint64_t maxBytes = 16u << 20; // a file is rotated before it grows past this
    int keep = 5;                  // rotated files kept
    size_t maxQueued = 100000;     // events waiting for the disk
};

class AuditLog {
public:
    // Opens (or creates, mode 0600) the file for appending; throws
    // std::runtime_error naming it when that fails.
    explicit AuditLog(AuditLogOptions options);
    // Writes what is queued, then stops the thread.
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    void record(const AuditEvent& event);

    // The files of a trail, oldest first, as they exist now.
    static std::vector<std::string> filesOf(const std::string& path, int keep);

private:
    void run();
    void writeBatch(const std::string& text);
    void rotate();
    void open();

    const AuditLogOptions options_;
    int fd_ = -1;
    uint64_t size_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queued_;
    uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace kx::audit
