// Command-line options for logging.
#include "commands/LoggingOptions.h"

namespace kx::host {

// CLI11 keeps references to both strings and fills them while parsing, so options must outlive the
// parse; an option not given leaves its string unchanged.
void addLoggingOptions(CLI::App& sub, LoggingOptions& options) {
    sub.add_option("--log-config", options.propertiesFile,
                   "log4cplus properties file (default: console on standard error, INFO)")
        ->check(CLI::ExistingFile);
    sub.add_option("--log-level", options.level,
                   "level of the root logger, over the file's: TRACE, DEBUG, INFO, WARN, ERROR");
}

} // namespace kx::host
