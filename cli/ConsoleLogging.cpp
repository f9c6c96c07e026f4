/*
 * Sets up the root logger from two command-line values. The options are bound to a struct that
 * must outlive parsing, and its two strings are then meant for the configuring call. That call
 * installs the appenders first and applies the level last, so a given level wins over the file's.
 */
#include "cli/ConsoleLogging.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

namespace kx::cli {

void addLoggingOptions(CLI::App& app, LoggingOptions& options) {
    app.add_option("--log-config", options.propertiesFile,
                   "log4cplus properties file (default: console on standard error, INFO)")
        ->check(CLI::ExistingFile);
    app.add_option("--log-level", options.level,
                   "level of the root logger, over the file's: TRACE, DEBUG, INFO, WARN, ERROR, "
                   "FATAL or OFF");
}

void configureLogging(const std::string& propertiesFile, const std::string& level) {
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Without this, a second call would add another console appender and print each message twice.
    root.removeAllAppenders();
    if (!propertiesFile.empty()) {
        if (!std::filesystem::is_regular_file(propertiesFile))
            throw std::runtime_error("cannot read log configuration " + propertiesFile);
        log4cplus::PropertyConfigurator::doConfigure(propertiesFile);
    } else {
        // The first true selects standard error, the second flushes after each message.
        log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(true, true));
        console->setLayout(std::make_unique<log4cplus::PatternLayout>(kConsoleLayout));
        root.addAppender(console);
        root.setLogLevel(log4cplus::INFO_LOG_LEVEL);
    }
    if (level.empty())
        return;
    std::string upper = level;
    // "warn" becomes "WARN", the form the level names have. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const log4cplus::LogLevel parsed = log4cplus::getLogLevelManager().fromString(upper);
    if (parsed == log4cplus::NOT_SET_LOG_LEVEL)
        throw std::runtime_error("unknown log level " + level +
                                 " (TRACE, DEBUG, INFO, WARN, ERROR, FATAL, OFF)");
    root.setLogLevel(parsed);
}

} // namespace kx::cli
