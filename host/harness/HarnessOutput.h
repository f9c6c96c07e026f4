// What the scenario harness prints: one line per thing that crossed the
// module's boundary, flushed in order, each kept on one line. Log lines of
// the module's logger are captured into the same stream.
#pragma once

#include <iosfwd>
#include <string_view>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>

namespace kx::harness {

class HarnessOutput {
public:
    explicit HarnessOutput(std::ostream& stream) : stream(stream) {}
    HarnessOutput(const HarnessOutput&) = delete;
    HarnessOutput& operator=(const HarnessOutput&) = delete;

    // Writes text as one line: control characters become \xHH.
    void line(std::string_view text);
    // A line made of a tag, a blank and the text ("EXCEPTION ...", "ERROR ...").
    void line(std::string_view tag, std::string_view text);
    // A command the module sent, "<endpoint> <command line>".
    void sent(std::string_view text);
    // A line of the module's logger, "<LEVEL> <message>".
    void logged(bool belowWarn, std::string_view level, std::string_view message);
    // While quiet, the commands the module sends and its log lines below WARN
    // are left out; warnings, errors and exceptions are still written.
    void setQuiet(bool on) { quiet = on; }
    // From now on nothing is written (the silent release at the end).
    void mute() { muted = true; }

private:
    std::ostream& stream; // not owned; outlives this
    bool muted = false;
    bool quiet = false;
};

// While it lives, every line of the logger "Korvane.ScreenDeck" at DEBUG and
// above goes to the output as "<LEVEL> <message>", and to nothing else.
class LogCapture {
public:
    explicit LogCapture(HarnessOutput& output);
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Detaches and switches the logger off, so the release that follows logs nothing.
    ~LogCapture();

private:
    log4cplus::Logger logger;
    log4cplus::SharedAppenderPtr appender;
};

} // namespace kx::harness
