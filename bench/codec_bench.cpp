// Cost of the command codec against a JSON encoding of the same commands with
// RapidJSON, compose and parse of one command counted together. Each kind of
// command is timed on both sides, the repetitions of the two interleaved; the
// mix weighs the kinds as a pad's traffic does (widget events and styles most,
// drops a few in a hundred). Prints one ratio per kind (JSON time over codec
// time, so above 1 is the codec quicker) and the mix's as the figure.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdint>
#include <cstdio>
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
            sum += std::string_view(parser.getStr()).size();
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
            case Arg::Kind::Bytes:
                hex_.resize(2 * arg.text.size());
                for (size_t i = 0; i < arg.text.size(); ++i) {
                    const auto c = static_cast<unsigned char>(arg.text[i]);
                    hex_[2 * i] = kHexDigits[c >> 4];
                    hex_[2 * i + 1] = kHexDigits[c & 0xF];
                }
                writer_.String(hex_.data(), static_cast<rapidjson::SizeType>(hex_.size()));
                break;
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
                if (value.IsString())
                    sum += decodeHex(value.GetString(), value.GetStringLength());
                break;
            }
        }
        return sum;
    }

private:
    size_t decodeHex(const char* digits, size_t length) {
        if (length % 2 != 0)
            return 0;
        decoded_.resize(length / 2);
        for (size_t i = 0; i < decoded_.size(); ++i) {
            const unsigned byte = kHexHigh[static_cast<unsigned char>(digits[2 * i])] |
                                  kHexLow[static_cast<unsigned char>(digits[2 * i + 1])];
            if (byte & kNotHex)
                return 0;
            decoded_[i] = static_cast<char>(byte);
        }
        return static_cast<unsigned char>(decoded_[0]) + decoded_.size();
    }

    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
    // The values of one command live in a pool that is reset per command, the
    // quickest way to use the DOM for a stream of small documents.
    char poolBuffer_[64 * 1024];
    rapidjson::MemoryPoolAllocator<> pool_{poolBuffer_, sizeof poolBuffer_};
    rapidjson::Document document_{&pool_};
    std::string word_;
    std::string hex_;
    std::string decoded_;
};

// Keeps results alive so the compiler cannot drop the work.
volatile size_t sink;

constexpr size_t kRepetitions = 15;
// Commands per timed batch: long enough to dwarf the clock, short enough that
// the two sides alternate many times a second.
constexpr size_t kBatchBytes = size_t{256} * 1024;

} // namespace

int main() {
    using namespace kx::bench;
    const std::vector<Command> mix = commandMix();
    kx::CmdComposer composer;
    kx::CmdParser parser;
    auto json = std::make_unique<JsonCodec>();

    int totalWeight = 0;
    for (const Command& command : mix)
        totalWeight += command.weight;
    // Per repetition, the cost of a hundred commands of the mix on each side.
    std::vector<double> mixJson(kRepetitions, 0.0);
    std::vector<double> mixCodec(kRepetitions, 0.0);
    for (const Command& command : mix) {
        composeCodec(composer, command);
        const size_t batch = std::max<size_t>(16, kBatchBytes / composer.line().size());
        auto perCommand = [batch](double seconds) { return seconds / static_cast<double>(batch); };
        const Pairs pairs = interleave(
            kRepetitions,
            [&] {
                return perCommand(secondsOf([&] {
                    for (size_t i = 0; i < batch; ++i) {
                        json->compose(command);
                        sink = json->parse(command);
                    }
                }));
            },
            [&] {
                return perCommand(secondsOf([&] {
                    for (size_t i = 0; i < batch; ++i) {
                        composeCodec(composer, command);
                        sink = parseCodec(parser, command, composer.line());
                    }
                }));
            });
        for (size_t r = 0; r < kRepetitions; ++r) {
            mixJson[r] += pairs.a[r] * command.weight;
            mixCodec[r] += pairs.b[r] * command.weight;
        }
        char detail[128];
        std::snprintf(detail, sizeof detail, "(codec %.0f ns, rapidjson %.0f ns a command, %d%%)",
                      median(pairs.b) * 1e9, median(pairs.a) * 1e9,
                      command.weight * 100 / totalWeight);
        const std::string kind = std::string(command.prefix) + command.name;
        printSpread("codec speedup vs rapidjson, " + kind, pairs.ratioSpread(), detail);
    }
    reportRatio("codec speedup vs rapidjson", Pairs{mixJson, mixCodec}, "(the weighted mix)");
    return 0;
}
