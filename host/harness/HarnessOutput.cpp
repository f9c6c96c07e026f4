// The harness's printed lines and the appender that turns the module's log
// lines into them.
#include "harness/HarnessOutput.h"

#include <ostream>
#include <string>

#include <log4cplus/loglevel.h>
#include <log4cplus/spi/loggingevent.h>

#include "Basekit/Hex.h"

namespace kx::harness {
namespace {

// Turns what the harness observes into single flushed lines on one stream. Both line overloads end
// in the one-argument form, which applies muting and escaping, while sent and logged first decide
// whether quiet drops the text. LogCapture feeds the module's logger into logged through a
// CaptureAppender for as long as it lives.
constexpr const char* kModuleLoggerName = "Korvane.ScreenDeck";

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative, count as
        // below 0x20 and be escaped, breaking up UTF-8 text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            hex::appendEscape(out, byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// "<LEVEL> <message>", the layout "%p %m" with the message kept on one line.
class CaptureAppender final : public log4cplus::Appender {
public:
    explicit CaptureAppender(HarnessOutput& output) : output(output) {}
    // log4cplus wants destructorImpl called from the derived destructor, since it calls the
    // virtual close(), which must still be this class's.
    ~CaptureAppender() override { destructorImpl(); }

    void close() override {}

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        output.logged(event.getLogLevel() < log4cplus::WARN_LOG_LEVEL,
                      log4cplus::getLogLevelManager().toString(event.getLogLevel()),
                      event.getMessage());
    }

private:
    HarnessOutput& output; // not owned; outlives this
};

} // namespace

void HarnessOutput::line(std::string_view text) {
    if (muted)
        return;
    stream << escapeControls(text) << '\n' << std::flush;
}

void HarnessOutput::line(std::string_view tag, std::string_view text) {
    std::string joined(tag);
    joined.push_back(' ');
    joined.append(text);
    line(joined);
}

void HarnessOutput::sent(std::string_view text) {
    if (!quiet)
        line(text);
}

void HarnessOutput::logged(bool belowWarn, std::string_view level, std::string_view message) {
    if (!quiet || !belowWarn)
        line(level, message);
}

LogCapture::LogCapture(HarnessOutput& output)
    : logger(log4cplus::Logger::getInstance(kModuleLoggerName)),
      appender(new CaptureAppender(output)) {
    // Without this, events would also climb to the appenders of the parent loggers.
    logger.setAdditivity(false);
    logger.removeAllAppenders();
    logger.addAppender(appender);
    logger.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
}

LogCapture::~LogCapture() {
    // OFF comes first, so no event is let through while the appender is being taken away.
    logger.setLogLevel(log4cplus::OFF_LOG_LEVEL);
    logger.removeAppender(appender);
}

} // namespace kx::harness
