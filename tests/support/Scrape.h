// Reading a scrape in the Prometheus text format, and Prometheus's own linter
// as a test oracle: `promtool check metrics` on it. The tests' CMake finds
// promtool and passes its path as SD_PROMTOOL.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace kx::test {

// The value of one series, named as the scrape writes it
// ("vidframe_pads", "screendeck_link_up{pad=\"Pad1\"}"); null when absent.
inline std::optional<double> scrapeValue(const std::string& scrape, std::string_view series) {
    std::istringstream lines(scrape);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
            line[series.size()] == ' ')
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
    }
    return std::nullopt;
}

struct PromtoolResult {
    int status = -1;    // promtool's exit status; 0 when it found nothing
    std::string output; // its findings, one a line
};

inline PromtoolResult promtoolCheck(const std::string& scrape) {
    if (std::string(SD_PROMTOOL).empty())
        return {-1, "promtool not found: install Debian's prometheus package"};
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("sd-scrape-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(file, std::ios::binary) << scrape;
    PromtoolResult result;
    const std::string command =
        std::string(SD_PROMTOOL) + " check metrics < '" + file.string() + "' 2>&1";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.output.append(buffer, count);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove(file);
    return result;
}

} // namespace kx::test
