// The decoding proxies of the pk:, vf:, as:, sd: and sdh: protocols: each
// line of the input goes to every proxy, whose delegate takes everything.
// Allowed: handled, not handled, CmdParseError, AssertionException.
#include <memory>
#include <string_view>

#include "Basekit/AssertionException.h"
#include "ProxySinks.h"
#include "Switchyard/CmdParser.h"

using namespace kx;

namespace {

// The sinks stand before the handlers because members are built in the order declared and the
// handlers are given their addresses; on destruction the handlers go first.
struct Proxies {
    fuzz::PanelkitSink pkSink;
    fuzz::VidframeSink vfSink;
    fuzz::AsyncSocketSink asSink;
    fuzz::ScreenDeckSink sdSink;
    fuzz::SdHelperSink sdhSink;
    std::unique_ptr<CmdHandler> handlers[5] = {
        Panelkit_createPanelkitCtrlIntfImpl(nullptr, &pkSink, "pk:"),
        Ravelin_createVidframeProtocolImpl(nullptr, &vfSink, "vf:"),
        Switchyard_createAsyncSocketServiceCtrlIntfImpl(nullptr, &asSink, "as:"),
        ScreenDeck_createScreenDeckProtocolImpl(nullptr, &sdSink, "sd:"),
        ScreenDeck_createSdHelperIntfImpl(nullptr, &sdhSink, "sdh:"),
    };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once per process, so whatever the sinks and handlers hold carries over from one input
    // to the next.
    static Proxies proxies;
    for (std::string_view line : fuzz::splitLines(data, size)) {
        for (auto& handler : proxies.handlers) {
            // A new parser for each handler, since the handler before may have read some of the
            // tokens.
            CmdParser parser;
            try {
                parser.parse(line);
            } catch (const CmdParseError&) {
                // The other handlers would get the same refusal, so this goes on to the next line.
                break;
            }
            try {
                handler->handleCmd(&parser);
            } catch (const CmdParseError& e) {
                fuzz::touch(e.what());
            } catch (const AssertionException& e) {
                // Clauses are tried in order, so the two allowed types have to come before
                // std::exception.
                fuzz::touch(e.what());
            } catch (const std::exception& e) {
                fuzz::fault("proxy threw an unexpected exception:", e.what());
            } catch (...) {
                fuzz::fault("proxy threw a non-standard exception");
            }
        }
    }
    return 0;
}
