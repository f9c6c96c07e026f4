// An appender that keeps the WARN and worse lines of one command.
#include "control/WarningCollector.h"

#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include "net/NetLog.h"

namespace kx::host {
namespace {

constexpr const char* kSystemLogger = "Korvane";
constexpr const char* kShellLogger = "Korvane.Host.Shell";
// A command that logs more than this gets the first ones back, and a note.
constexpr size_t kMaxLines = 32;
constexpr size_t kMaxLineBytes = 400;

class CollectingAppender final : public log4cplus::Appender {
public:
    CollectingAppender() { setThreshold(log4cplus::WARN_LOG_LEVEL); }
    ~CollectingAppender() override { destructorImpl(); }

    void close() override {}

    bool collecting = false;
    size_t dropped = 0;
    std::vector<std::string> lines;
    std::optional<std::string> refusal;

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        if (!collecting)
            return;
        // The shell logs at ERROR a routed command that its receiver refused.
        if (!refusal && event.getLogLevel() >= log4cplus::ERROR_LOG_LEVEL &&
            event.getLoggerName() == kShellLogger)
            refusal = net::escapeForLog(event.getMessage(), kMaxLineBytes);
        if (lines.size() == kMaxLines) {
            ++dropped;
            return;
        }
        // The system's log lines never hold a password (they name commands by
        // their word only); escaping keeps each one a single line.
        lines.push_back(net::escapeForLog(event.getMessage(), kMaxLineBytes));
    }
};

CollectingAppender& collector(const log4cplus::SharedAppenderPtr& appender) {
    return static_cast<CollectingAppender&>(*appender);
}

} // namespace

WarningCollector::WarningCollector() : appender_(new CollectingAppender) {
    log4cplus::Logger::getInstance(kSystemLogger).addAppender(appender_);
}

WarningCollector::~WarningCollector() {
    log4cplus::Logger::getInstance(kSystemLogger).removeAppender(appender_);
}

void WarningCollector::start() {
    CollectingAppender& c = collector(appender_);
    c.collecting = true;
    c.dropped = 0;
    c.lines.clear();
    c.refusal.reset();
}

WarningCollector::Collected WarningCollector::take() {
    CollectingAppender& c = collector(appender_);
    c.collecting = false;
    Collected collected{std::move(c.lines), std::move(c.refusal)};
    c.lines.clear();
    c.refusal.reset();
    if (c.dropped > 0)
        collected.lines.push_back(std::to_string(c.dropped) + " more lines not shown");
    return collected;
}

} // namespace kx::host
