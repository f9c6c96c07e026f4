// The line reader: lines split across reads, the limits checked before more
// is buffered, and every byte that cannot be in a command line refused.
#include "net/LineReader.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kx::net {
namespace {

struct Outcome {
    std::vector<std::string> lines;
    std::string error;
};

// Feeds each read as the socket code does, taking every line out between reads.
Outcome feed(LineReader& reader, const std::vector<std::string>& reads) {
    Outcome outcome;
    for (const std::string& read : reads) {
        size_t fed = 0;
        while (fed < read.size()) {
            const std::span<char> space = reader.prepare(read.size() - fed);
            std::memcpy(space.data(), read.data() + fed, space.size());
            reader.commit(space.size());
            fed += space.size();
            std::string_view line;
            for (;;) {
                const LineReader::Status status = reader.next(&line);
                if (status == LineReader::Status::Error) {
                    outcome.error = reader.error();
                    return outcome;
                }
                if (status == LineReader::Status::NeedMore)
                    break;
                outcome.lines.emplace_back(line);
            }
        }
    }
    return outcome;
}

struct ReaderCase {
    const char* why;
    size_t maxLineLength;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
    const char* error; // a part of the message, or null for none
};

TEST(LineReader, SplitsAndChecksLines) {
    const std::vector<ReaderCase> cases = {
        {"two lines in one read", 100, {"a 1\nb \"x\"\n"}, {"a 1", "b \"x\""}, nullptr},
        {"a line over three reads", 100, {"ab", "c d", "e\n"}, {"abc de"}, nullptr},
        {"CRLF, the CR alone at the end of a read", 100, {"x\r", "\ny\r\n"}, {"x", "y"}, nullptr},
        {"an empty line is handed on", 100, {"\n"}, {""}, nullptr},
        {"tabs are blanks", 100, {"a\tb\n"}, {"a\tb"}, nullptr},
        {"exactly the limit", 4, {"abcd\n"}, {"abcd"}, nullptr},
        {"the limit with CRLF", 4, {"abcd\r\n"}, {"abcd"}, nullptr},
        {"an unfinished line stays inside", 100, {"done\npart"}, {"done"}, nullptr},
        {"one byte over the limit", 4, {"abcde\n"}, {}, "limit of 4"},
        {"over the limit before its LF arrives", 4, {"abcdef"}, {}, "limit of 4"},
        {"over the limit over two reads", 4, {"ab", "cdef"}, {}, "limit of 4"},
        {"a control byte",
         100,
         {"a\x01"
          "b\n"},
         {},
         "\\x01 at column 2"},
        {"a NUL byte", 100, {std::string("a\0b\n", 4)}, {}, "\\x00"},
        {"a byte above 0x7e", 100, {"caf\xc3\xa9\n"}, {}, "\\xc3"},
        {"a CR inside a line", 100, {"a\rb\n"}, {}, "CR at column 2"},
        {"the lines before a fault are handed on", 100, {"ok\n\x7f\n"}, {"ok"}, "\\x7f"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.why);
        LineReader reader(c.maxLineLength);
        const Outcome outcome = feed(reader, c.reads);
        EXPECT_EQ(outcome.lines, c.lines);
        if (c.error == nullptr)
            EXPECT_EQ(outcome.error, "");
        else
            EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    }
}

TEST(LineReader, OffersNoRoomPastTheLongestLine) {
    // The socket code reads only into the space offered, so an over-long line
    // is caught with at most limit + 2 bytes of it held.
    LineReader reader(4);
    EXPECT_EQ(reader.prepare(1000).size(), 6u);
    const std::span<char> space = reader.prepare(3);
    std::memcpy(space.data(), "abc", 3);
    reader.commit(3);
    std::string_view line;
    ASSERT_EQ(reader.next(&line), LineReader::Status::NeedMore);
    EXPECT_EQ(reader.partialSize(), 3u);
    EXPECT_EQ(reader.prepare(1000).size(), 3u);
}

TEST(LineReader, SpaceOfferedButNotFilledIsNoPartialLine) {
    // A peer that closes cleanly between lines ends a read that was offered
    // space and brought nothing: no line was cut off.
    LineReader reader(100);
    reader.prepare(64);
    reader.commit(0);
    EXPECT_EQ(reader.partialSize(), 0u);
    reader.prepare(64);
    EXPECT_EQ(reader.partialSize(), 0u);
}

TEST(LineReader, StaysFailedAfterAnError) {
    LineReader reader(100);
    const Outcome outcome = feed(reader, {"\x02\n"});
    ASSERT_FALSE(outcome.error.empty());
    std::string_view line;
    EXPECT_EQ(reader.next(&line), LineReader::Status::Error);
}

TEST(LineReader, BufferGrowsWithTheLineAndIsGivenBackWhenEmpty) {
    LineReader reader(1 << 20);
    EXPECT_EQ(reader.capacity(), 0u) << "nothing before the first read";
    const std::string longLine = std::string(300000, 'a') + "\n";
    const Outcome outcome = feed(reader, {"short\n", longLine, "part"});
    ASSERT_EQ(outcome.lines.size(), 2u);
    EXPECT_EQ(outcome.lines[1].size(), 300000u);
    EXPECT_GE(reader.capacity(), 300001u);
    EXPECT_LE(reader.capacity(), (1u << 20) + 2);

    reader.release();
    EXPECT_EQ(reader.partialSize(), 4u) << "a partial line is kept";
    std::string_view line;
    const std::span<char> space = reader.prepare(1);
    space[0] = '\n';
    reader.commit(1);
    ASSERT_EQ(reader.next(&line), LineReader::Status::Line);
    EXPECT_EQ(line, "part");
    ASSERT_EQ(reader.next(&line), LineReader::Status::NeedMore);
    reader.release();
    EXPECT_EQ(reader.capacity(), 0u);
    EXPECT_EQ(feed(reader, {"again\n"}).lines, std::vector<std::string>{"again"});
}

TEST(LineReader, ALowerLimitAppliesToTheLinesAfterIt) {
    LineReader reader(8);
    EXPECT_EQ(feed(reader, {"@open\n"}).lines, std::vector<std::string>{"@open"});
    reader.setMaxLineLength(100);
    EXPECT_EQ(feed(reader, {std::string(50, 'b') + "\n"}).lines.size(), 1u);
}

// The reader tests thirty-two, sixteen or eight bytes at a time: a byte it
// must stop at is found wherever it sits in a block or in the bytes after the
// last whole one, and the bytes after it in the same block do not hide or
// move it.
TEST(LineReader, FindsEveryStopByteWhereverItSits) {
    constexpr size_t kLength = 88; // with its LF: two blocks of 32, one of 16, a word, a tail
    const std::vector<std::pair<char, const char*>> faults = {
        {'\x00', "\\x00"}, {'\x1f', "\\x1f"}, {'\x7f', "\\x7f"},
        {'\x80', "\\x80"}, {'\xff', "\\xff"}, {'\r', "CR at column"},
    };
    for (size_t at = 0; at < kLength; ++at) {
        SCOPED_TRACE("at " + std::to_string(at));
        std::string line(kLength, 'a');
        line[at] = '\t';
        LineReader tabs(100);
        EXPECT_EQ(feed(tabs, {std::string(line).append("\n").append(line).append("\r\n")}).lines,
                  (std::vector<std::string>{line, line}));
        for (const auto& [byte, message] : faults) {
            if (byte == '\r' && at + 1 == kLength)
                continue; // that is the CR of a CRLF
            // A high byte and a CR right after the fault must not shift it.
            line.assign(kLength, 'a');
            line[at] = byte;
            if (at + 1 < kLength)
                line[at + 1] = '\xc3';
            LineReader reader(100);
            const Outcome outcome = feed(reader, {"ok\n" + line + "\n"});
            EXPECT_EQ(outcome.lines, std::vector<std::string>{"ok"});
            EXPECT_NE(outcome.error.find(message), std::string::npos) << outcome.error;
            EXPECT_NE(outcome.error.find("column " + std::to_string(at + 1) + " "),
                      std::string::npos)
                << outcome.error;
        }
    }
}

TEST(LineReader, ManyLinesInOneReadAndEverySplitOfThem) {
    // Lines of every length around a word, with CRLF and LF, a line at the
    // limit among them.
    constexpr size_t kLimit = 40;
    std::string stream;
    std::vector<std::string> expected;
    for (size_t length = 0; length <= kLimit; ++length) {
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line.push_back(static_cast<char>('!' + (length + i) % 94));
        stream += line + (length % 3 == 0 ? "\r\n" : "\n");
        expected.push_back(line);
    }
    LineReader whole(kLimit);
    EXPECT_EQ(feed(whole, {stream}).lines, expected);
    for (size_t split = 1; split < stream.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        LineReader reader(kLimit);
        const Outcome outcome = feed(reader, {stream.substr(0, split), stream.substr(split)});
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.lines, expected);
    }
    LineReader over(kLimit - 1);
    EXPECT_NE(feed(over, {stream}).error.find("limit of 39"), std::string::npos);
}

} // namespace
} // namespace kx::net
