// net::LineReader on arbitrary chunks. The first byte picks the line limit,
// then each chunk is one length byte and that many data bytes. What comes out
// is compared with a plain model of the rules: lines end at LF, a CR right
// before the LF is dropped, only printable ASCII and tabs are allowed, and a
// line is at most the limit.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "net/LineReader.h"

using kx::fuzz::fault;
using kx::net::LineReader;

namespace {

bool isLineByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

// Whether the bytes of a line (before its LF, or the unfinished tail) break
// a rule. A CR at the end is the one before the LF, or, at the end of the
// tail, may still be followed by its LF.
bool broken(std::string_view text, size_t limit) {
    size_t length = text.size();
    if (length > 0 && text.back() == '\r')
        --length;
    for (size_t i = 0; i < length; ++i)
        if (!isLineByte(static_cast<unsigned char>(text[i])))
            return true;
    return length > limit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const size_t kLimits[] = {0, 1,  2,  3,   5,
                                     8, 16, 64, 255, LineReader::kDefaultMaxLineLength};
    const size_t limit = kLimits[data[0] % 10];
    LineReader reader(limit);

    std::string fed;              // everything committed so far
    std::vector<std::string> got; // lines handed out
    bool failed = false;
    size_t at = 1;
    while (at < size && !failed) {
        const size_t wanted = data[at++] % 64 + 1;
        const size_t available = std::min(wanted, size - at);
        std::span<char> space = reader.prepare(wanted);
        if (space.size() > wanted)
            fault("prepare offered more than wanted");
        if (space.empty() && reader.partialSize() < limit + 2)
            fault("prepare offered nothing below the limit");
        const size_t count = std::min(space.size(), available);
        std::copy_n(reinterpret_cast<const char*>(data + at), count, space.data());
        reader.commit(count);
        fed.append(reinterpret_cast<const char*>(data + at), count);
        at += available;
        for (;;) {
            std::string_view line;
            const LineReader::Status status = reader.next(&line);
            if (status == LineReader::Status::Line) {
                got.emplace_back(line);
                continue;
            }
            if (status == LineReader::Status::Error) {
                kx::fuzz::touch(reader.error().c_str());
                failed = true;
            }
            break;
        }
        if (space.empty() && !failed)
            fault("no room and no error: the reader is stuck");
    }

    // The model over what was fed.
    std::vector<std::string> expected;
    bool modelFailed = false;
    std::string_view rest = fed;
    for (;;) {
        const size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            modelFailed = broken(rest, limit);
            break;
        }
        const std::string_view text = rest.substr(0, lf);
        if (broken(text, limit)) {
            modelFailed = true;
            break;
        }
        expected.emplace_back(
            text.substr(0, !text.empty() && text.back() == '\r' ? text.size() - 1 : text.size()));
        rest.remove_prefix(lf + 1);
    }
    if (got != expected)
        fault("lines differ from the model");
    if (failed != modelFailed)
        fault(failed ? "error where the model has none" : "no error where the model has one");
    return 0;
}
