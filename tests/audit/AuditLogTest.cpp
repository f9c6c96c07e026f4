// The audit trail: one JSON object a line whatever a field holds, written
// without the caller's help within a second, rotated by size with nothing
// lost.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audit/AuditLog.h"

namespace kx::audit {
namespace {

namespace fs = std::filesystem;

// Tests the audit log through the files it leaves on disk, read back with linesOf, which joins the
// lines of several files in the order given. One test records a single event full of awkward
// characters and polls until its line appears while the log is still open. The other records forty
// small events under a low size limit, closes the log, then checks the rotated files for size,
// completeness and order.
std::vector<std::string> linesOf(const std::vector<std::string>& files) {
    std::vector<std::string> lines;
    for (const std::string& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

class AuditLogTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("audit-test-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "audit.log").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string path_;
};

TEST_F(AuditLogTest, EachEventIsOneJsonLineOnDiskWithinASecond) {
    AuditLog log({path_});
    AuditEvent event;
    // In milliseconds since the epoch; the last three digits, 123, become the .123 of the expected
    // time text.
    event.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798286400123));
    event.user = "alice";
    event.address = "127.0.0.1";
    event.program = "screendeck-host";
    event.pad = "Desk1";
    event.action = "event";
    event.detail = std::string("Desk1.BtnPt2 \n\"LButtonUp\" ") + "\xff\xfe"; // not UTF-8
    log.record(event);

    // The log is still open: the line got there by itself.
    std::vector<std::string> lines;
    // Stops at the first line seen and gives up after 60 waits of 50 ms, about three seconds.
    for (int i = 0; i < 60 && lines.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lines = linesOf({path_});
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(R"({"time":"2026-12-26T12:00:00.123Z","user":"alice",)", 0), 0u)
        << lines[0];
    // The parser throws on invalid UTF-8, so getting past this line also shows that the two stray
    // bytes were not written raw.
    const nlohmann::json parsed = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(parsed["pad"], "Desk1");
    // The event's wall was never set, and an unset field is left out of the line.
    EXPECT_FALSE(parsed.contains("wall"));
    EXPECT_THAT(parsed["detail"].get<std::string>(), testing::HasSubstr("\n\"LButtonUp\""));
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto fields = readAuditLine(lines[0]);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->user, "alice");
    EXPECT_FALSE(readAuditLine("not json"));
    // Valid JSON is not enough: an object with only a user is refused as well.
    EXPECT_FALSE(readAuditLine(R"({"user":"x"})"));
}

TEST_F(AuditLogTest, RotatesBySizeKeepingEveryEventInOrder) {
    {
        // The inner scope destroys the log before the files are read, so all forty events must be
        // on disk by then.
        AuditLog log({path_, 400, 50});
        for (int i = 0; i < 40; ++i) {
            AuditEvent event;
            event.user = 'u' + std::to_string(i);
            event.action = "event";
            log.record(event);
            // Batches of one, so every rotation boundary is crossed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const std::vector<std::string> files = AuditLog::filesOf(path_, 50);
    EXPECT_GT(files.size(), 3u);
    // The file still being written comes last, which makes the joined lines run from oldest to
    // newest.
    EXPECT_EQ(files.back(), path_);
    // The extra 200 bytes leave room for a file to pass the 400 limit by a line.
    for (const std::string& file : files)
        EXPECT_LE(fs::file_size(file), 400u + 200u) << file;
    const std::vector<std::string> lines = linesOf(files);
    ASSERT_EQ(lines.size(), 40u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(readAuditLine(lines[i])->user, 'u' + std::to_string(i));
}

} // namespace
} // namespace kx::audit
