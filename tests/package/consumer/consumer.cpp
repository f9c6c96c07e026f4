// Composes a command with the installed codec, converts a Big5 text with the
// installed converters and asks the installed module for its service factory.
#include <cstdio>
#include <memory>
#include <string>

#include "Basekit/UConvCtxJr.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/CmdComposer.h"
#include "Switchyard/CmdService.h"

int main() {
    kx::CmdComposer composer;
    composer.beginCmd("sd:AddMonitorInfo");
    composer.writeStr("Gate");
    composer.writeInt(7001);
    composer.endCmd();

    const std::string text = kx::Common_createUConvCtxJr("big5")->wideToText(u"\u4E2D", 1);
    const std::unique_ptr<kx::ICmdServiceFactory> factory =
        kx::ScreenDeck_createScreenDeckServiceFactory();

    std::printf("%s %02x%02x %s\n", std::string(composer.line()).c_str(),
                static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]),
                factory ? "factory" : "none");
    return factory ? 0 : 1;
}
