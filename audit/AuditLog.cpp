// The audit trail's writer thread, its rotation and the files it leaves.
#include "audit/AuditLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::audit {

// The file is opened before the thread starts, so a failed open throws while there is no thread to
// join, and run() finds fd_ and size_ already set. After that only the writer thread touches those
// two until it is joined, which is why they need no lock.
AuditLog::AuditLog(AuditLogOptions options) : options_(std::move(options)) {
    open();
    writer_ = std::thread([this] { run(); });
}

AuditLog::~AuditLog() {
    {
        // Set under the mutex so that the writer cannot test its condition, miss the change and
        // then go to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The last batch is still written to fd_ during the join, so the descriptor may be closed only
    // afterwards.
    writer_.join();
    close(fd_);
}

void AuditLog::record(const AuditEvent& event) {
    // Formatted before the lock is taken, which keeps the time other threads wait down to a move
    // into the queue.
    std::string line = auditLine(event);
    line += '\n';
    {
        const std::lock_guard lock(mutex_);
        // The bound counts lines, not bytes. At the limit the new event is lost and those already
        // queued stay.
        if (queued_.size() >= options_.maxQueued) {
            ++dropped_;
            return;
        }
        queued_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void AuditLog::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, std::chrono::seconds(1),
                       [this] { return stopping_ || !queued_.empty() || dropped_ > 0; });
        std::string batch;
        for (const std::string& line : queued_)
            batch += line;
        queued_.clear();
        // The notice follows the lines that were accepted before it, and the count is reset under
        // the same lock, so a drop is reported in one batch only.
        if (dropped_ > 0) {
            AuditEvent lost;
            lost.program = "audit";
            lost.action = "dropped";
            lost.detail = std::to_string(dropped_) + " events lost: the disk kept up too slowly";
            batch += auditLine(lost) + '\n';
            dropped_ = 0;
        }
        // Read under the lock that emptied the queue, so the final pass still writes what it took
        // before returning.
        const bool stop = stopping_;
        lock.unlock();
        if (!batch.empty())
            writeBatch(batch);
        if (stop)
            return;
        lock.lock();
    }
}

void AuditLog::writeBatch(const std::string& text) {
    // A batch is never split between files: with maxBytes 16777216, size_ 16777000 and a batch of
    // 300 bytes rotates first. An empty file is not rotated, so a batch larger than maxBytes goes
    // into it whole.
    if (size_ > 0 && size_ + text.size() > options_.maxBytes)
        rotate();
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The trail must not stop the program; standard error says it is
            // incomplete.
            std::fprintf(stderr, "audit: cannot write %s: %s\n", options_.path.c_str(),
                         std::strerror(errno));
            return;
        }
        done += static_cast<size_t>(n);
    }
    size_ += text.size();
}

void AuditLog::rotate() {
    close(fd_);
    // Highest number first, so that no file is overwritten before it has moved: with keep 5, .4
    // replaces .5, then .3 becomes .4, down to .1 becoming .2. A number that does not exist yet
    // just fails to rename.
    for (int i = options_.keep - 1; i >= 1; --i)
        std::rename((options_.path + "." + std::to_string(i)).c_str(),
                    (options_.path + "." + std::to_string(i + 1)).c_str());
    std::rename(options_.path.c_str(), (options_.path + ".1").c_str());
    try {
        open();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "audit: %s\n", error.what());
    }
}

void AuditLog::open() {
    fd_ =
        ::open(options_.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw std::runtime_error("audit log " + options_.path + ": " + std::strerror(errno));
    struct stat info {};
    // Starting from the existing length makes a reopened file count towards maxBytes with what
    // earlier runs left in it.
    size_ = fstat(fd_, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::vector<std::string> AuditLog::filesOf(const std::string& path, int keep) {
    std::vector<std::string> files;
    struct stat info {};
    // Higher numbers are older, so counting down and adding the unnumbered file last gives oldest
    // first; gaps are skipped.
    for (int i = keep; i >= 1; --i) {
        const std::string name = path + "." + std::to_string(i);
        if (stat(name.c_str(), &info) == 0)
            files.push_back(name);
    }
    if (stat(path.c_str(), &info) == 0)
        files.push_back(path);
    return files;
}

} // namespace kx::audit
