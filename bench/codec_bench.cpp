// Cost of the command codec against a JSON encoding of the same commands. Each
// kind of command is timed on both sides, the repetitions of the two
// interleaved; the mix weighs the kinds as a pad's traffic does (widget events
// and styles most, drops a few in a hundred). Ratios are JSON time over codec
// time, so above 1 is the codec quicker.
//
// Figures:
//   codec speedup vs rapidjson  compose and parse of one command together,
//                               against RapidJSON built with its SSE2 scanners,
//                               its DOM parsed in place in a pool reset per
//                               command, bytes hexed straight into its output
//                               and decoded where they stand (the mix)
//   codec parse vs simdjson     parse only, every value read as a decoder
//                               reads it, against simdjson's On Demand API over
//                               the same JSON (the mix); left out when the
//                               bench is built without simdjson
//   codec parse vs simdjson min kind
//                               the same for the kind where the codec does worst
//
// With --callgrind KIND SIDE COMMANDS it only runs one side on one kind, for
// `valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no`:
// instrumented from a warm-up of COMMANDS, collected over the COMMANDS after
// it, so that the counts over COMMANDS are one command's instructions. SIDE
// is codec or rapidjson (compose and parse), parse or simdjson (parse only).
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(SD_BENCH_SIMDJSON)
#include <simdjson.h>
#endif

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"
#include "support/Figures.h"

namespace {

struct Arg {
    enum class Kind { Text, Int, Bytes };
    Kind kind;
    std::string text; // Text and Bytes
    int32_t number = 0;
};

Arg text(std::string value) { return {Arg::Kind::Text, std::move(value)}; }
Arg integer(int32_t value) { return {Arg::Kind::Int, {}, value}; }
Arg bytes(std::string value) { return {Arg::Kind::Bytes, std::move(value)}; }

struct Command {
    const char* prefix;
    const char* name;
    std::vector<Arg> args;
    int weight; // in a hundred commands of a pad's traffic
};

// A drop payload as a widget service hands it on: a little header, then
// UTF-16 texts.
std::string dropPayload() {
    std::string payload;
    for (size_t i = 0; payload.size() < 1334; ++i) {
        payload.push_back(static_cast<char>(i % 7 == 0 ? 0 : 'A' + i % 26));
        payload.push_back(i % 11 == 0 ? '\x8a' : '\0');
    }
    payload.resize(1334);
    return payload;
}

std::vector<Command> commandMix() {
    return {
        {"pk:", "OnEvent", {text("Gate.LayoutD4"), text("Gate.SetFocus")}, 20},
        {"pk:", "Window_SetStyle", {text("Gate.LayoutD4"), text("SD_ActiveDisplayWindow")}, 20},
        {"pk:",
         "Window_SetEvent2",
         {text("Gate.LayoutD4"), text("SetFocus"), text("Gate.SetFocus")},
         8},
        {"vf:",
         "PlaySeek",
         {text("VidframeMain"), text("D4"), integer(300), integer(0), text("Backward"), text(""),
          text(""), text("")},
         12},
        {"vf:",
         "SetLayoutSource",
         {text("VidframeMain"), text("D4"), text("127.0.0.21"), integer(554), integer(8000),
          integer(37777), text("operator"), text("pa\"ss\\word"),
          text("Lobby \"North\" Caf\xc3\xa9"), integer(4), text("main"), text("tcp"), text("")},
         10},
        {"vf:", "OnDisplayEvent", {integer(0), text("2x2"), text("Gate.LayoutChange")}, 10},
        {"pk:",
         "ComboBox_SetList",
         {text("Gate.MonitorList"), text(""), integer(1), text("Lobby")},
         6},
        {"sd:",
         "AddMonitorInfo",
         {text("Gate"), text("127.0.0.5"), integer(7001), text(""), text(""), text("Lobby")},
         4},
        {"sd:",
         "AddPattern",
         {text("Gate"), text("Quad"), text("Quad view"), text("2x2"), text(""), text("CamA"),
          text("CamB"), text("CamC"), text("CamD")},
         4},
        {"sd:",
         "SetConfigStr",
         {text("title_template"), text("\xe5\x8f\xb0\xe5\x8c\x97 \\ \"{monitor}\" - {pad}")},
         3},
        {"pk:",
         "DragDrop_DropData",
         {text("Gate.LayoutD4.DropTarget"), text("Gate.LayoutD4.CamDataDrop"), bytes(dropPayload()),
          integer(1334)},
         3},
    };
}

void composeCodec(kx::CmdComposer& composer, const Command& command) {
    composer.setPrefix(command.prefix);
    composer.beginCmd(command.name);
    for (const Arg& arg : command.args) {
        switch (arg.kind) {
        case Arg::Kind::Text:
            composer.writeStr(arg.text);
            break;
        case Arg::Kind::Int:
            composer.writeInt(arg.number);
            break;
        case Arg::Kind::Bytes:
            composer.writeBytes(arg.text.data(), arg.text.size());
            break;
        }
    }
    composer.endCmd();
}

// Reads every value, as a decoder would, and folds it into a number so that
// nothing can be skipped.
size_t parseCodec(kx::CmdParser& parser, const Command& command, std::string_view line) {
    parser.parse(line);
    size_t sum = std::string_view(parser.getLastCmd(command.prefix)).size();
    for (const Arg& arg : command.args) {
        switch (arg.kind) {
        case Arg::Kind::Text:
            sum += parser.getText().size();
            break;
        case Arg::Kind::Int:
            sum += static_cast<size_t>(parser.getInt());
            break;
        case Arg::Kind::Bytes: {
            size_t size = 0;
            sum += static_cast<unsigned char>(parser.getBytes(&size)[0]) + size;
            break;
        }
        }
    }
    return sum;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Both sides read hex with a table: the value of a digit (either case) in the
// high or low half of a byte, 0x100 for anything else, so a pair is one test.
constexpr uint16_t kNotHex = 0x100;
constexpr std::array<uint16_t, 256> makeHexHalf(int shift) {
    std::array<uint16_t, 256> half{};
    for (int c = 0; c < 256; ++c) {
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        half[c] = value < 0 ? kNotHex : static_cast<uint16_t>(value << shift);
    }
    return half;
}
constexpr std::array<uint16_t, 256> kHexHigh = makeHexHalf(4);
constexpr std::array<uint16_t, 256> kHexLow = makeHexHalf(0);

// Decodes the digits into their own first half; folds the result into a
// number, 0 for bad hex.
size_t decodeHexInto(const char* digits, size_t length, char* out) {
    if (length % 2 != 0 || length == 0)
        return 0;
    for (size_t i = 0; i < length / 2; ++i) {
        const unsigned byte = kHexHigh[static_cast<unsigned char>(digits[2 * i])] |
                              kHexLow[static_cast<unsigned char>(digits[2 * i + 1])];
        if (byte & kNotHex)
            return 0;
        out[i] = static_cast<char>(byte);
    }
    return static_cast<unsigned char>(out[0]) + length / 2;
}
size_t decodeHexInPlace(char* digits, size_t length) {
    return decodeHexInto(digits, length, digits);
}

// The JSON form: [word, arg, ...], bytes as a lower-case hex string.
class JsonCodec {
public:
    void compose(const Command& command) {
        buffer_.Clear();
        writer_.Reset(buffer_);
        word_.assign(command.prefix).append(command.name);
        writer_.StartArray();
        writer_.String(word_.data(), static_cast<rapidjson::SizeType>(word_.size()));
        for (const Arg& arg : command.args) {
            switch (arg.kind) {
            case Arg::Kind::Text:
                writer_.String(arg.text.data(), static_cast<rapidjson::SizeType>(arg.text.size()));
                break;
            case Arg::Kind::Int:
                writer_.Int(arg.number);
                break;
            case Arg::Kind::Bytes: {
                // Hex needs no escapes: written straight into the output,
                // after the writer's own separator.
                writer_.RawValue("", 0, rapidjson::kStringType);
                char* out = buffer_.Push(2 * arg.text.size() + 2);
                *out++ = '"';
                for (unsigned char c : arg.text) {
                    *out++ = kHexDigits[c >> 4];
                    *out++ = kHexDigits[c & 0xF];
                }
                *out = '"';
                break;
            }
            }
        }
        writer_.EndArray();
    }

    // Reads every value back, with the checks a decoder needs. Parsed in
    // place, RapidJSON's quickest mode: the line is rebuilt for every command.
    size_t parse(const Command& command) {
        pool_.Clear();
        document_.ParseInsitu(const_cast<char*>(buffer_.GetString()));
        if (document_.HasParseError() || !document_.IsArray() ||
            document_.Size() != command.args.size() + 1 || !document_[0].IsString())
            return 0;
        std::string_view word(document_[0].GetString(), document_[0].GetStringLength());
        const std::string_view prefix(command.prefix);
        if (word.starts_with(prefix))
            word.remove_prefix(prefix.size());
        size_t sum = word.size();
        for (size_t i = 0; i < command.args.size(); ++i) {
            const rapidjson::Value& value = document_[static_cast<rapidjson::SizeType>(i + 1)];
            switch (command.args[i].kind) {
            case Arg::Kind::Text:
                if (value.IsString())
                    sum += value.GetStringLength();
                break;
            case Arg::Kind::Int:
                if (value.IsInt())
                    sum += static_cast<size_t>(value.GetInt());
                break;
            case Arg::Kind::Bytes:
                // Parsed in place, the string is the line's own: decoded
                // where it stands.
                if (value.IsString())
                    sum += decodeHexInPlace(const_cast<char*>(value.GetString()),
                                            value.GetStringLength());
                break;
            }
        }
        return sum;
    }

    // The line of the last compose.
    std::string_view line() const { return {buffer_.GetString(), buffer_.GetSize()}; }

private:
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
    // The values of one command live in a pool that is reset per command, the
    // quickest way to use the DOM for a stream of small documents.
    char poolBuffer_[64 * 1024];
    rapidjson::MemoryPoolAllocator<> pool_{poolBuffer_, sizeof poolBuffer_};
    rapidjson::Document document_{&pool_};
    std::string word_;
};

#if defined(SD_BENCH_SIMDJSON)
// The same JSON read with simdjson's On Demand API, every value as a decoder
// needs it: texts unescaped, integers range-checked, bytes decoded.
class SimdjsonReader {
public:
    size_t parse(const simdjson::padded_string& json, const Command& command) {
        simdjson::ondemand::document document;
        simdjson::ondemand::array array;
        if (parser_.iterate(json).get(document) || document.get_array().get(array))
            return 0;
        size_t sum = 0;
        size_t index = 0;
        for (auto element : array) {
            if (index > command.args.size())
                return 0;
            std::string_view text;
            int64_t number = 0;
            if (index == 0) {
                if (element.get_string().get(text))
                    return 0;
                const std::string_view prefix(command.prefix);
                if (text.starts_with(prefix))
                    text.remove_prefix(prefix.size());
                sum += text.size();
            } else {
                switch (command.args[index - 1].kind) {
                case Arg::Kind::Text:
                    if (element.get_string().get(text))
                        return 0;
                    sum += text.size();
                    break;
                case Arg::Kind::Int:
                    if (element.get_int64().get(number) || number < INT32_MIN || number > INT32_MAX)
                        return 0;
                    sum += static_cast<size_t>(number);
                    break;
                case Arg::Kind::Bytes:
                    if (element.get_string().get(text))
                        return 0;
                    decoded_.resize(text.size() / 2 + 1);
                    sum += decodeHexInto(text.data(), text.size(), decoded_.data());
                    break;
                }
            }
            ++index;
        }
        return index == command.args.size() + 1 ? sum : 0;
    }

private:
    simdjson::ondemand::parser parser_;
    std::string decoded_;
};
#endif

// Keeps results alive so the compiler cannot drop the work.
volatile size_t sink;

constexpr size_t kRepetitions = 15;
// Commands per timed batch: long enough to dwarf the clock, short enough that
// the two sides alternate many times a second.
constexpr size_t kBatchBytes = size_t{256} * 1024;

// Seconds per call of `work` over a batch sized for the line.
double perCall(size_t lineSize, const std::function<void()>& work) {
    const size_t batch = std::max<size_t>(16, kBatchBytes / lineSize);
    return kx::bench::secondsOf([&] {
               for (size_t i = 0; i < batch; ++i)
                   work();
           }) /
           static_cast<double>(batch);
}

// The weighted mix of the kinds' costs, one per repetition, on each side.
struct Mix {
    std::vector<double> a = std::vector<double>(kRepetitions, 0.0);
    std::vector<double> b = std::vector<double>(kRepetitions, 0.0);
    void add(const kx::bench::Pairs& pairs, int weight) {
        for (size_t r = 0; r < kRepetitions; ++r) {
            a[r] += pairs.a[r] * weight;
            b[r] += pairs.b[r] * weight;
        }
    }
    kx::bench::Pairs pairs() const { return {a, b}; }
};

// One side's work on one kind, `commands` times for a warm-up and as many
// collected by callgrind. False for an unknown kind or side.
bool runUnderCallgrind(const std::vector<Command>& mix, std::string_view kind,
                       std::string_view side, size_t commands) {
    const auto command = std::find_if(mix.begin(), mix.end(), [&](const Command& c) {
        return std::string(c.prefix) + c.name == kind;
    });
    if (command == mix.end())
        return false;
    kx::CmdComposer composer;
    kx::CmdParser parser;
    auto json = std::make_unique<JsonCodec>();
    composeCodec(composer, *command);
    const std::string line(composer.line());
    json->compose(*command);
    std::function<void()> work;
    if (side == "codec") {
        work = [&] {
            composeCodec(composer, *command);
            sink = parseCodec(parser, *command, composer.line());
        };
    } else if (side == "rapidjson") {
        work = [&] {
            json->compose(*command);
            sink = json->parse(*command);
        };
    } else if (side == "parse") {
        work = [&] { sink = parseCodec(parser, *command, line); };
    }
#if defined(SD_BENCH_SIMDJSON)
    SimdjsonReader simdjson;
    const simdjson::padded_string text(json->line());
    if (side == "simdjson")
        work = [&] { sink = simdjson.parse(text, *command); };
#endif
    if (!work)
        return false;
    CALLGRIND_START_INSTRUMENTATION;
    for (size_t i = 0; i < commands; ++i)
        work();
    CALLGRIND_TOGGLE_COLLECT;
    for (size_t i = 0; i < commands; ++i)
        work();
    CALLGRIND_TOGGLE_COLLECT;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kx::bench;
    const std::vector<Command> mix = commandMix();
    if (argc == 5 && std::strcmp(argv[1], "--callgrind") == 0 &&
        runUnderCallgrind(mix, argv[2], argv[3], std::strtoul(argv[4], nullptr, 10)))
        return 0;
    if (argc != 1) {
        std::fprintf(stderr, "usage: codec_bench [--callgrind KIND codec|rapidjson|parse|simdjson "
                             "COMMANDS]\n");
        return 2;
    }
    kx::CmdComposer composer;
    kx::CmdParser parser;
    auto json = std::make_unique<JsonCodec>();

    int totalWeight = 0;
    for (const Command& command : mix)
        totalWeight += command.weight;
    Mix vsRapidjson;
#if defined(SD_BENCH_SIMDJSON)
    SimdjsonReader simdjson;
    Mix vsSimdjson;
    double slowest = 0;
    std::string slowestKind;
#endif
    for (const Command& command : mix) {
        const std::string kind = std::string(command.prefix) + command.name;
        composeCodec(composer, command);
        const std::string line(composer.line());
        const Pairs pairs = interleave(
            kRepetitions,
            [&] {
                return perCall(line.size(), [&] {
                    json->compose(command);
                    sink = json->parse(command);
                });
            },
            [&] {
                return perCall(line.size(), [&] {
                    composeCodec(composer, command);
                    sink = parseCodec(parser, command, composer.line());
                });
            });
        vsRapidjson.add(pairs, command.weight);
        char detail[128];
        std::snprintf(detail, sizeof detail, "(codec %.0f ns, rapidjson %.0f ns a command, %d%%)",
                      median(pairs.b) * 1e9, median(pairs.a) * 1e9,
                      command.weight * 100 / totalWeight);
        printSpread("codec speedup vs rapidjson, " + kind, pairs.ratioSpread(), detail);
#if defined(SD_BENCH_SIMDJSON)
        json->compose(command);
        const simdjson::padded_string text(json->line());
        if (simdjson.parse(text, command) == 0 || parseCodec(parser, command, line) == 0)
            std::fprintf(stderr, "codec_bench: %s did not read back\n", kind.c_str());
        const Pairs parsing = interleave(
            kRepetitions,
            [&] { return perCall(line.size(), [&] { sink = simdjson.parse(text, command); }); },
            [&] {
                return perCall(line.size(), [&] { sink = parseCodec(parser, command, line); });
            });
        vsSimdjson.add(parsing, command.weight);
        std::snprintf(detail, sizeof detail, "(codec %.0f ns, simdjson %.0f ns a parse)",
                      median(parsing.b) * 1e9, median(parsing.a) * 1e9);
        printSpread("codec parse vs simdjson, " + kind, parsing.ratioSpread(), detail);
        if (slowestKind.empty() || parsing.ratio() < slowest) {
            slowest = parsing.ratio();
            slowestKind = kind;
        }
#endif
    }
    reportRatio("codec speedup vs rapidjson", vsRapidjson.pairs(), "(the weighted mix)");
#if defined(SD_BENCH_SIMDJSON)
    reportRatio("codec parse vs simdjson", vsSimdjson.pairs(), "(the weighted mix)");
    printSpread("codec parse vs simdjson min kind", Spread{slowest, slowest, slowest, 1},
                "(" + slowestKind + ")");
    printFigure("codec parse vs simdjson min kind", slowest);
#else
    std::printf("spread codec parse vs simdjson: left out, built without simdjson "
                "(scripts/setup.sh bench)\n");
#endif
    return 0;
}
