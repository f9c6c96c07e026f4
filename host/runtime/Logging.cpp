// log4cplus set-up.
#include "runtime/Logging.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

namespace kx::host {

// Sets up the root logger in two steps: appenders and level from a properties file or the built-in
// console default, then the given level on top. Old appenders are removed first, so a second call
// does not double the output. The level is checked last, so an unknown one throws with the
// appenders already in place.
void configureLogging(const std::string& propertiesFile, const std::string& level) {
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    if (!propertiesFile.empty()) {
        if (!std::filesystem::is_regular_file(propertiesFile))
            throw std::runtime_error("cannot read log configuration " + propertiesFile);
        log4cplus::PropertyConfigurator::doConfigure(propertiesFile);
    } else {
        // The first flag selects standard error, the second flushes after each event.
        log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(true, true));
        console->setLayout(
            std::make_unique<log4cplus::PatternLayout>("%D{%H:%M:%S.%q} %-5p %c - %m%n"));
        root.addAppender(console);
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    if (level.empty())
        return;
    // log4cplus names its levels in capitals, so "debug" is looked up as "DEBUG".
    std::string upper = level;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const log4cplus::LogLevel parsed = log4cplus::getLogLevelManager().fromString(upper);
    if (parsed == log4cplus::NOT_SET_LOG_LEVEL)
        throw std::runtime_error("unknown log level " + level +
                                 " (TRACE, DEBUG, INFO, WARN, ERROR, FATAL, OFF)");
    root.setLogLevel(parsed);
}

} // namespace kx::host
