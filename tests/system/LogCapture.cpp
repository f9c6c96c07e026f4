// A log4cplus appender that keeps lines in memory.
#include "LogCapture.h"

#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

namespace kx::systemtest {
namespace {

// Keeps log events as text in memory, through an appender that a LogCapture hangs on the root
// logger and takes off again when it is destroyed.
class MemoryAppender final : public log4cplus::Appender {
public:
    // log4cplus wants this call in the derived destructor, since the override of close() is gone
    // once the base destructor runs.
    ~MemoryAppender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> lines;

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        lines.push_back(log4cplus::getLogLevelManager().toString(event.getLogLevel()) + " " +
                        event.getLoggerName() + " - " + event.getMessage());
    }
};

} // namespace

LogCapture::LogCapture() : appender_(new MemoryAppender) {
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Loggers without a level of their own inherit this one.
    root.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    root.addAppender(appender_);
}

LogCapture::~LogCapture() { log4cplus::Logger::getRoot().removeAppender(appender_); }

std::vector<std::string> LogCapture::lines() const {
    // The cast holds because the constructor puts in a MemoryAppender.
    return static_cast<MemoryAppender*>(appender_.get())->lines;
}

bool LogCapture::contains(const std::string& level, const std::string& text) const {
    // The space after the level stops a match on a longer level name.
    for (const auto& line : lines())
        if (line.rfind(level + " ", 0) == 0 && line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace kx::systemtest
