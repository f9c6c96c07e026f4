// Throughput of the command codec, compose and parse of one command counted
// together, over a mix of the module's and the platform's commands. The
// baseline, measured in the same run, writes the same commands as JSON arrays
// (bytes as a hex string) and reads every value back. The program ends with
// one line giving the ratio of the two throughputs.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdParser.h"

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
        {"sd:",
         "AddMonitorInfo",
         {text("Gate"), text("10.0.0.5"), integer(7001), text(""), text(""), text("Lobby")}},
        {"sd:",
         "AddPattern",
         {text("Gate"), text("Quad"), text("Quad view"), text("2x2"), text(""), text("CamA"),
          text("CamB"), text("CamC"), text("CamD")}},
        {"pk:",
         "Window_SetEvent2",
         {text("Gate.LayoutD4"), text("SetFocus"), text("Gate.SetFocus")}},
        {"pk:",
         "ComboBox_SetList",
         {text("Gate.MonitorList"), text(""), integer(1), text("Lobby")}},
        {"vf:",
         "SetLayoutSource",
         {text("VidframeMain"), text("D4"), text("10.0.0.21"), integer(554), integer(8000),
          integer(37777), text("operator"), text("pa\"ss\\word"),
          text("Lobby \"North\" Caf\xc3\xa9"), integer(4), text("main"), text("tcp"), text("")}},
        {"vf:",
         "PlaySeek",
         {text("VidframeMain"), text("D4"), integer(300), integer(0), text("Backward"), text(""),
          text(""), text("")}},
        {"pk:",
         "DragDrop_DropData",
         {text("Gate.LayoutD4.DropTarget"), text("Gate.LayoutD4.CamDataDrop"), bytes(dropPayload()),
          integer(1334)}},
        {"sd:",
         "SetConfigStr",
         {text("title_template"), text("\xe5\x8f\xb0\xe5\x8c\x97 \\ \"{monitor}\" - {pad}")}},
    };
}

const std::vector<Command>& commands() {
    static const std::vector<Command> mix = commandMix();
    return mix;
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

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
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
            const int high = hexValue(digits[2 * i]);
            const int low = hexValue(digits[2 * i + 1]);
            if (high < 0 || low < 0)
                return 0;
            decoded_[i] = static_cast<char>(high << 4 | low);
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

void BM_CodecComposeParse(benchmark::State& state) {
    kx::CmdComposer composer;
    kx::CmdParser parser;
    for (auto _ : state) {
        for (const Command& command : commands()) {
            composeCodec(composer, command);
            benchmark::DoNotOptimize(parseCodec(parser, command, composer.line()));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(commands().size()));
}
// Five runs each and their median: other work on the machine moves single runs.
BENCHMARK(BM_CodecComposeParse)->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_RapidJsonComposeParse(benchmark::State& state) {
    auto codec = std::make_unique<JsonCodec>();
    for (auto _ : state) {
        for (const Command& command : commands()) {
            codec->compose(command);
            benchmark::DoNotOptimize(codec->parse(command));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(commands().size()));
}
BENCHMARK(BM_RapidJsonComposeParse)->Repetitions(5)->DisplayAggregatesOnly(true);

// Prints as usual and keeps the command rate of each benchmark: the median of
// its repetitions, or its one run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end())
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration)
                rates[run.run_name.function_name] = rate->second.value;
        }
    }

    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.rates["BM_CodecComposeParse"];
    const double baseline = reporter.rates["BM_RapidJsonComposeParse"];
    std::printf("codec speedup vs rapidjson: %.2f\n", baseline > 0 ? ours / baseline : 0.0);
    return 0;
}
