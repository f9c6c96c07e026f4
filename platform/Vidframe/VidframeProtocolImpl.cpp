// The video box's composing and decoding proxy: each operation called on it,
// those of its CCTVStateIntf side included, becomes one "vf:" command through
// the shell, and each command handed to handleCmd is decoded and applied to
// the delegate.
#include <memory>
#include <string>

#include "Switchyard/CmdProxySupport.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx {
namespace {

using cmdproxy::CountedTexts;

// Names the protocol in the assertions the proxy raises.
constexpr const char* kSourceFile = "VidframeProtocol";

// Lives on the shell's thread. The shell and the delegate outlive the proxy.
class VidframeProtocolImpl final : public VidframeProtocol {
public:
    VidframeProtocolImpl(ISwitchyard* shell, VidframeProtocol* delegate, const char* prefix)
        : shell(shell), delegate(delegate), prefix(cmdproxy::copyPrefix(prefix, kSourceFile)) {}

    VidframeProtocolImpl(const VidframeProtocolImpl&) = delete;
    VidframeProtocolImpl& operator=(const VidframeProtocolImpl&) = delete;

    // Built once, for every proxy of the protocol.
    static const CmdTable<VidframeProtocolImpl>& commands() {
        static const CmdTable<VidframeProtocolImpl> table{
            {"SetConfigInt", &VidframeProtocolImpl::parseSetConfigInt},
            {"SetEvent", &VidframeProtocolImpl::parseSetEvent},
            {"OnDisplayEvent", &VidframeProtocolImpl::parseOnDisplayEvent},
            {"SetActiveLayoutPattern", &VidframeProtocolImpl::parseSetActiveLayoutPattern},
            {"SetLayoutSource", &VidframeProtocolImpl::parseSetLayoutSource},
            {"RemoveLayoutSource", &VidframeProtocolImpl::parseRemoveLayoutSource},
            {"StopTour", &VidframeProtocolImpl::parseStopTour},
            {"SwitchTour", &VidframeProtocolImpl::parseSwitchTour},
            {"DoPlayCmd", &VidframeProtocolImpl::parseDoPlayCmd},
            {"PlaySeek", &VidframeProtocolImpl::parsePlaySeek},
            {"AddChannel", &VidframeProtocolImpl::parseAddChannel},
            {"AddChannel_SM", &VidframeProtocolImpl::parseAddChannel_SM},
            {"AddPattern", &VidframeProtocolImpl::parseAddPattern},
            {"AddTour", &VidframeProtocolImpl::parseAddTour},
            {"SetPatternTypeConfig", &VidframeProtocolImpl::parseSetPatternTypeConfig},
        };
        return table;
    }

    bool handleCmd(CmdParser* parser) override {
        return cmdproxy::dispatchCmd(*this, commands(), parser, prefix, delegate, kSourceFile);
    }

    VidframeProtocol* getDelegate() override { return delegate; }

    void SetConfigInt(const char* key, int value) override { send("SetConfigInt", key, value); }
    void SetEvent(const char* patternSet, const char* eventName, const char* cookie) override {
        send("SetEvent", patternSet, eventName, cookie);
    }
    void OnDisplayEvent(int value, const char* patternType, const char* cookie) override {
        send("OnDisplayEvent", value, patternType, cookie);
    }
    void SetActiveLayoutPattern(const char* patternSet, const char* patternType,
                                const char* options) override {
        send("SetActiveLayoutPattern", patternSet, patternType, options);
    }
    void SetLayoutSource(const char* patternSet, const NetworkVideoSourceRec& source) override {
        send("SetLayoutSource", patternSet, source);
    }
    void RemoveLayoutSource(const char* patternSet, const char* position) override {
        send("RemoveLayoutSource", patternSet, position);
    }
    void StopTour(const char* patternSet) override { send("StopTour", patternSet); }
    void SwitchTour(const char* patternSet, const char* tour) override {
        send("SwitchTour", patternSet, tour);
    }
    void DoPlayCmd(const char* patternSet, const char* position, const char* mode) override {
        send("DoPlayCmd", patternSet, position, mode);
    }
    void PlaySeek(const char* patternSet, const char* position, const CTimestamp& time,
                  const char* mode, const char* text1, const char* text2,
                  const char* text3) override {
        send("PlaySeek", patternSet, position, time, mode, text1, text2, text3);
    }
    void AddChannel(const NetworkVideoSourceRec& channel) override { send("AddChannel", channel); }
    void AddChannel_SM(const NetworkVideoSourceRec& channel, char* text1, char* text2,
                       char* text3) override {
        send("AddChannel_SM", channel, text1, text2, text3);
    }
    void AddPattern(const char* pattern, const char* patternType, const char* patternOptions,
                    int count, const char* const* names) override {
        send("AddPattern", pattern, patternType, patternOptions, CountedTexts{count, names});
    }
    void AddTour(const char* tour, int tourParam1, int tourParam2, int count,
                 const char* const* names) override {
        send("AddTour", tour, tourParam1, tourParam2, CountedTexts{count, names});
    }
    void SetPatternTypeConfig(const char* patternType, const char* settingName,
                              int value) override {
        send("SetPatternTypeConfig", patternType, settingName, value);
    }

private:
    template <class... Args> void send(const char* name, const Args&... args) {
        cmdproxy::sendCommand(shell, prefix, name, args...);
    }

    // Decoders: read the arguments in wire order into locals (the order of
    // evaluation of call arguments is unspecified), then make the one call.
    void parseSetConfigInt(CmdParser* parser) {
        const char* key = cmdproxy::readName(parser);
        const int value = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->SetConfigInt(key, value);
    }
    void parseSetEvent(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* eventName = parser->getStr();
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->SetEvent(patternSet, eventName, cookie);
    }
    void parseOnDisplayEvent(CmdParser* parser) {
        const int value = parser->getInt();
        const char* patternType = cmdproxy::readName(parser);
        const char* cookie = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->OnDisplayEvent(value, patternType, cookie);
    }
    void parseSetActiveLayoutPattern(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* patternType = cmdproxy::readName(parser);
        const char* options = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->SetActiveLayoutPattern(patternSet, patternType, options);
    }
    // A pad places sources all the time, mostly the same few: read into a
    // record of the proxy's own, whose strings keep what they held. Made on
    // first use: most proxies never decode this command.
    void parseSetLayoutSource(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        if (!placed)
            placed = std::make_unique<NetworkVideoSourceRec>();
        placed->parse(parser);
        cmdproxy::requireEnd(parser);
        delegate->SetLayoutSource(patternSet, *placed);
    }
    void parseRemoveLayoutSource(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* position = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->RemoveLayoutSource(patternSet, position);
    }
    void parseStopTour(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        cmdproxy::requireEnd(parser);
        delegate->StopTour(patternSet);
    }
    void parseSwitchTour(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* tour = cmdproxy::readName(parser);
        cmdproxy::requireEnd(parser);
        delegate->SwitchTour(patternSet, tour);
    }
    void parseDoPlayCmd(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* position = parser->getStr();
        const char* mode = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->DoPlayCmd(patternSet, position, mode);
    }
    void parsePlaySeek(CmdParser* parser) {
        const char* patternSet = cmdproxy::readName(parser);
        const char* position = parser->getStr();
        const auto time = cmdproxy::readRecord<CTimestamp>(parser);
        const char* mode = parser->getStr();
        const char* text1 = parser->getStr();
        const char* text2 = parser->getStr();
        const char* text3 = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->PlaySeek(patternSet, position, time, mode, text1, text2, text3);
    }
    void parseAddChannel(CmdParser* parser) {
        const auto channel = cmdproxy::readRecord<NetworkVideoSourceRec>(parser);
        cmdproxy::checkName(parser, "sourceId", channel.sourceId);
        cmdproxy::requireEnd(parser);
        delegate->AddChannel(channel);
    }
    // The texts are handed on as writable char*, so the receiver gets copies
    // of its own rather than the parser's buffer.
    void parseAddChannel_SM(CmdParser* parser) {
        const auto channel = cmdproxy::readRecord<NetworkVideoSourceRec>(parser);
        cmdproxy::checkName(parser, "sourceId", channel.sourceId);
        std::string text1 = parser->getStr();
        std::string text2 = parser->getStr();
        std::string text3 = parser->getStr();
        cmdproxy::requireEnd(parser);
        delegate->AddChannel_SM(channel, text1.data(), text2.data(), text3.data());
    }
    void parseAddPattern(CmdParser* parser) {
        const char* pattern = cmdproxy::readName(parser);
        const char* patternType = cmdproxy::readName(parser);
        const char* patternOptions = parser->getStr();
        const cmdproxy::ParsedTexts names(parser, cmdproxy::ParsedTexts::Items::Names);
        cmdproxy::requireEnd(parser);
        delegate->AddPattern(pattern, patternType, patternOptions, names.count(), names.items());
    }
    void parseAddTour(CmdParser* parser) {
        const char* tour = cmdproxy::readName(parser);
        const int tourParam1 = parser->getInt();
        const int tourParam2 = parser->getInt();
        const cmdproxy::ParsedTexts names(parser, cmdproxy::ParsedTexts::Items::Names);
        cmdproxy::requireEnd(parser);
        delegate->AddTour(tour, tourParam1, tourParam2, names.count(), names.items());
    }
    void parseSetPatternTypeConfig(CmdParser* parser) {
        const char* patternType = cmdproxy::readName(parser);
        const char* settingName = cmdproxy::readName(parser);
        const int value = parser->getInt();
        cmdproxy::requireEnd(parser);
        delegate->SetPatternTypeConfig(patternType, settingName, value);
    }

    ISwitchyard* shell;         // not owned; outlives this
    VidframeProtocol* delegate; // not owned; outlives this; null for a proxy that only sends
    const std::string prefix;
    std::unique_ptr<NetworkVideoSourceRec> placed; // the last SetLayoutSource read
};

} // namespace

std::unique_ptr<VidframeProtocol> Ravelin_createVidframeProtocolImpl(ISwitchyard* shell,
                                                                     VidframeProtocol* delegate,
                                                                     const char* prefix) {
    return std::make_unique<VidframeProtocolImpl>(shell, delegate, prefix);
}

} // namespace kx
