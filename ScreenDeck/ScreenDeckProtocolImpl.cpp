// The module protocol's composing and decoding proxy: each command called on
// it becomes one command line through the shell, and each line handed to
// handleCmd is decoded in full and then applied to the delegate.
#include <memory>
#include <string>
#include <vector>

#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdProxySupport.h"

namespace kx {
namespace {

// Names the module in the assertions the proxy raises.
constexpr const char* kSourceFile = "ScreenDeck\\ScreenDeck";

// The list that ends AddPattern and AddTour: the items alone, with neither a
// count nor an end mark; the receiver takes every token left on the line.
struct TrailingTexts {
    int count;
    const char* const* items; // read only up to count
};

// Found by sendCommand through argument-dependent lookup.
void writeArg(CmdComposer* composer, TrailingTexts list) {
    for (int i = 0; i < list.count; ++i)
        composer->writeStr(list.items[i]);
}

// Every token left on the line, as texts, then a null. The items name
// channels or patterns, so each is held to the name limit. The texts belong
// to the parser and stay valid until it takes its next line.
class TrailingTokens {
public:
    explicit TrailingTokens(CmdParser* parser) {
        for (;;) {
            char flag = 0;
            const char* item = parser->getTokenNull(&flag);
            if (item == nullptr)
                break;
            cmdproxy::checkName(parser, "token " + std::to_string(parser->position() - 1), item);
            items_.push_back(item);
        }
        items_.push_back(nullptr);
    }

    int count() const { return static_cast<int>(items_.size()) - 1; }
    const char* const* items() const { return items_.data(); }

private:
    std::vector<const char*> items_;
};

// Lives on the shell's thread. The shell and the delegate outlive the proxy.
class ScreenDeckProtocolImpl final : public ScreenDeckProtocol {
public:
    ScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate, const char* prefix)
        : shell(shell), delegate(delegate), prefix(cmdproxy::copyPrefix(prefix, kSourceFile)) {}

    ScreenDeckProtocolImpl(const ScreenDeckProtocolImpl&) = delete;
    ScreenDeckProtocolImpl& operator=(const ScreenDeckProtocolImpl&) = delete;

    // Built once, for every proxy of the protocol.
    static const CmdTable<ScreenDeckProtocolImpl>& commands() {
        static const CmdTable<ScreenDeckProtocolImpl> table{
            {"AddScreenDeckWindow", &ScreenDeckProtocolImpl::parseAddScreenDeckWindow},
            {"AddMonitorInfo", &ScreenDeckProtocolImpl::parseAddMonitorInfo},
            {"SetConfigStr", &ScreenDeckProtocolImpl::parseSetConfigStr},
            {"SetConfigInt", &ScreenDeckProtocolImpl::parseSetConfigInt},
            {"AddChannel", &ScreenDeckProtocolImpl::parseAddChannel},
            {"AddPattern", &ScreenDeckProtocolImpl::parseAddPattern},
            {"AddTour", &ScreenDeckProtocolImpl::parseAddTour},
            {"SetPatternOfActiveMonitor", &ScreenDeckProtocolImpl::parseSetPatternOfActiveMonitor},
            {"SetTourOfActiveMonitor", &ScreenDeckProtocolImpl::parseSetTourOfActiveMonitor},
            {"AddChannel_SM", &ScreenDeckProtocolImpl::parseAddChannel_SM},
        };
        return table;
    }

    bool handleCmd(CmdParser* parser) override {
        return cmdproxy::dispatchCmd(*this, commands(), parser, prefix, delegate, kSourceFile);
    }

    ScreenDeckProtocol* getDelegate() override { return delegate; }

    void AddScreenDeckWindow(const char* name, const SdCreationGuiRec& rec) override {
        send("AddScreenDeckWindow", name, rec);
    }
    void AddMonitorInfo(const char* name, const MonitorRec& rec) override {
        send("AddMonitorInfo", name, rec);
    }
    void SetConfigStr(const char* key, const char* value) override {
        send("SetConfigStr", key, value);
    }
    void SetConfigInt(const char* key, int value) override { send("SetConfigInt", key, value); }
    void AddChannel(const char* name, const NetworkVideoSourceRec& source) override {
        send("AddChannel", name, source);
    }
    void AddChannel_SM(const char* name, const NetworkVideoSourceRec& source, char* text1,
                       char* text2, char* text3) override {
        send("AddChannel_SM", name, source, text1, text2, text3);
    }
    void AddPattern(const char* name, const char* pattern, const char* label,
                    const char* patternType, const char* patternOptions, int count,
                    const char* const* items) override {
        send("AddPattern", name, pattern, label, patternType, patternOptions,
             TrailingTexts{count, items});
    }
    void AddTour(const char* name, const char* tour, const char* label, int tourParam1,
                 int tourParam2, int count, const char* const* items) override {
        send("AddTour", name, tour, label, tourParam1, tourParam2, TrailingTexts{count, items});
    }
    void SetPatternOfActiveMonitor(const char* name, const char* pattern) override {
        send("SetPatternOfActiveMonitor", name, pattern);
    }
    void SetTourOfActiveMonitor(const char* name, const char* tour) override {
        send("SetTourOfActiveMonitor", name, tour);
    }

private:
    template <class... Args> void send(const char* name, const Args&... args) {
        cmdproxy::sendCommand(shell, prefix, name, args...);
    }

    // Decoders: read every argument in wire order into locals first, so a
    // line that does not decode applies nothing; then make the one call.
    void parseAddScreenDeckWindow(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const auto rec = cmdproxy::readRecord<SdCreationGuiRec>(parser);
        cmdproxy::requireEnd(parser);
        delegate->AddScreenDeckWindow(name, rec);
    }
    void parseAddMonitorInfo(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const auto rec = cmdproxy::readRecord<MonitorRec>(parser);
        cmdproxy::checkName(parser, "monitor name", rec.name);
        cmdproxy::requireEnd(parser);
        delegate->AddMonitorInfo(name, rec);
    }
    void parseSetConfigStr(CmdParser* parser) {
        const char* key = parser->getStr();
        const char* value = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->SetConfigStr(key, value);
    }
    void parseSetConfigInt(CmdParser* parser) {
        const char* key = parser->getStr();
        const int value = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->SetConfigInt(key, value);
    }
    void parseAddChannel(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const auto source = cmdproxy::readRecord<NetworkVideoSourceRec>(parser);
        cmdproxy::checkName(parser, "sourceId", source.sourceId);
        cmdproxy::requireEnd(parser);
        delegate->AddChannel(name, source);
    }
    void parseAddChannel_SM(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const auto source = cmdproxy::readRecord<NetworkVideoSourceRec>(parser);
        cmdproxy::checkName(parser, "sourceId", source.sourceId);
        // The operation takes writable texts: hand it copies, not the parser's.
        std::string text1 = parser->getStr();
        std::string text2 = parser->getStr();
        std::string text3 = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->AddChannel_SM(name, source, text1.data(), text2.data(), text3.data());
    }
    void parseAddPattern(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const char* pattern = cmdproxy::readName(parser);
        const char* label = parser->getStr();
        const char* patternType = cmdproxy::readName(parser);
        const char* patternOptions = parser->getStr();
        const TrailingTokens items(parser);
        delegate->AddPattern(name, pattern, label, patternType, patternOptions, items.count(),
                             items.items());
    }
    void parseAddTour(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const char* tour = cmdproxy::readName(parser);
        const char* label = parser->getStr();
        const int tourParam1 = parser->getInt();
        const int tourParam2 = parser->getInt();
        const TrailingTokens items(parser);
        delegate->AddTour(name, tour, label, tourParam1, tourParam2, items.count(), items.items());
    }
    void parseSetPatternOfActiveMonitor(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const char* pattern = cmdproxy::readName(parser);
        cmdproxy::requireEnd(parser);
        delegate->SetPatternOfActiveMonitor(name, pattern);
    }
    void parseSetTourOfActiveMonitor(CmdParser* parser) {
        const char* name = cmdproxy::readName(parser);
        const char* tour = cmdproxy::readName(parser);
        cmdproxy::requireEnd(parser);
        delegate->SetTourOfActiveMonitor(name, tour);
    }

    ISwitchyard* shell; // not owned; outlives this
    // not owned; outlives this; null for a proxy that only sends
    ScreenDeckProtocol* delegate;
    const std::string prefix;
};

} // namespace

std::unique_ptr<ScreenDeckProtocol>
ScreenDeck_createScreenDeckProtocolImpl(ISwitchyard* shell, ScreenDeckProtocol* delegate,
                                        const char* prefix) {
    return std::make_unique<ScreenDeckProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
