/*
 * Runs the host program's tls-init in the given folder and returns the paths of both files with
 * the fingerprint it printed.
 */
#include "TlsPair.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace kx::systemtest {

TlsPair makeTlsPair(const std::filesystem::path& dir) {
    using namespace std::chrono_literals;
    ChildProcess init({SD_HOST_PROGRAM, "tls-init", "--name", "127.0.0.1", "--out", dir});
    const std::string output = init.readAll(10s);
    EXPECT_EQ(init.wait(10s), 0) << init.errorOutput();
    // Runs to the line's end; left empty when no such text was printed.
    const size_t at = output.find("sha256 ");
    return {(dir / "127.0.0.1.crt").string(), (dir / "127.0.0.1.key").string(),
            at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at)};
}

} // namespace kx::systemtest
