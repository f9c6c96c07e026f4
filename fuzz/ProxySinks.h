// Delegates that take every operation of a protocol and only read what they
// are given, for the decoding proxies under fuzzing. Each is made from its
// protocol's list, so a new operation is taken as soon as it is listed.
#pragma once

#include "FuzzSupport.h"
#include "Panelkit/PanelkitCtrlIntf.h"
#include "ScreenDeck/ScreenDeck.h"
#include "Switchyard/AsyncSocketServiceCtrlIntf.h"
#include "Switchyard/CmdProxy.h"
#include "Vidframe/VidframeProtocol.h"

namespace kx::fuzz {

// What a sink reads of each argument kind: every byte of each text, list item
// and payload. Integers and records (copies of their own) have nothing to read.
template <class Kind, class Value> void touchArg(const char*, Kind, const Value&) {}
inline void touchArg(const char*, cmdwire::Text, const char* text) { touch(text); }
inline void touchArg(const char*, cmdwire::Name, const char* name) { touch(name); }
inline void touchArg(const char*, cmdwire::OwnText, char* text) { touch(text); }
template <class List> void touchArg(const char*, List, int count, const char* const* items) {
    touchList(count, items);
}
inline void touchArg(const char* operation, cmdwire::Bytes, const char* data, int length) {
    if (length < 0)
        fault("a negative length reached the delegate of", operation);
    touchBytes(data, length);
}

template <class... Kinds, class... Params>
void touchArgs(const char* operation, const Params&... params) {
    cmdproxy::EachArg<Kinds...>::visit(
        [operation](auto kind, const auto&... param) { touchArg(operation, kind, param...); },
        params...);
}

// X of a protocol's list: the operation, reading what it is given.
#define KX_FUZZ_SINK_OP(name, ...)                                                                 \
    void name(KX_CMD_PARAMS(__VA_ARGS__)) override {                                               \
        touchArgs<KX_CMD_KINDS(__VA_ARGS__)>(#name, KX_CMD_ARGS(__VA_ARGS__));                     \
    }

class PanelkitSink final : public PanelkitCtrlIntf {
public:
    PanelkitCtrlIntf* getDelegate() override { return this; }
    PANELKIT_CTRL_OPS(KX_FUZZ_SINK_OP)
};

class VidframeSink final : public VidframeProtocol {
public:
    VidframeProtocol* getDelegate() override { return this; }
    VIDFRAME_OPS(KX_FUZZ_SINK_OP)
    CCTV_STATE_OPS(KX_FUZZ_SINK_OP)
};

class AsyncSocketSink final : public AsyncSocketServiceCtrlIntf {
public:
    AsyncSocketServiceCtrlIntf* getDelegate() override { return this; }
    ASYNC_SOCKET_SERVICE_CTRL_OPS(KX_FUZZ_SINK_OP)
};

class ScreenDeckSink final : public ScreenDeckProtocol {
public:
    ScreenDeckProtocol* getDelegate() override { return this; }
    SCREENDECK_OPS(KX_FUZZ_SINK_OP)
};

class SdHelperSink final : public SdHelperIntf {
public:
    bool handleCmd(CmdParser*) override { return false; }
    SdHelperIntf* getDelegate() override { return this; }
    SD_HELPER_OPS(KX_FUZZ_SINK_OP)
};

} // namespace kx::fuzz
