// The composing and decoding proxy of a protocol, made from the protocol's
// list of operations (Switchyard/CmdOps.h): each operation called on it
// becomes one command through the shell, and each command handed to
// handleCmd is decoded in full and then applied to the delegate.
//
// A protocol's proxy source defines its proxy class from its list,
//
//   KX_CMD_PROXY_CLASS(ExampleIntfImpl, ExampleIntf, "ExampleIntf", EXAMPLE_OPS);
//
// and makes it in the protocol's factory function.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "Switchyard/CmdOps.h"
#include "Switchyard/CmdProxySupport.h"
#include "Switchyard/CmdTable.h"
#include "Switchyard/ISwitchyard.h"

namespace kx::cmdproxy {

// Decodes one command's arguments by their kinds, then makes the one call.
// Every argument is read into a local first (a braced list is evaluated in
// order, and a line that does not decode applies nothing), then the end of
// the line is required unless the last kind takes the rest of it.
template <class... Kinds, class Call>
void decodeCall(CmdParser* parser, DecodeScratch& scratch, const Call& call) {
    std::tuple<decltype(WireCodec<Kinds>::read(parser, scratch))...> values{
        WireCodec<Kinds>::read(parser, scratch)...};
    if constexpr (!(WireCodec<Kinds>::kTakesRestOfLine || ...))
        requireEnd(parser);
    std::apply(
        [&](auto&... value) { std::apply(call, std::tuple_cat(WireCodec<Kinds>::args(value)...)); },
        values);
}

// Calls visit(Kind{}, parameters of that kind...) for each argument kind of
// an operation in order, each kind taking one or two of the parameters.
template <class... Kinds> struct EachArg;
template <> struct EachArg<> {
    template <class Visit> static void visit(const Visit&) {}
};
template <class Kind, class... Rest> struct EachArg<Kind, Rest...> {
    template <class Visit, class First, class... Others>
    static void visit(const Visit& visitOne, const First& first, const Others&... others) {
        if constexpr (requires { typename Kind::Param2; }) {
            visitPair(visitOne, first, others...);
        } else {
            visitOne(Kind{}, first);
            EachArg<Rest...>::visit(visitOne, others...);
        }
    }

private:
    template <class Visit, class First, class Second, class... Others>
    static void visitPair(const Visit& visitOne, const First& first, const Second& second,
                          const Others&... others) {
        visitOne(Kind{}, first, second);
        EachArg<Rest...>::visit(visitOne, others...);
    }
};

// An operation's decoder: applies the command on the parser to the delegate.
template <class Intf> using Decoder = void (*)(Intf* delegate, DecodeScratch&, CmdParser*);
// Built once per protocol, shared by all its proxies.
template <class Intf> using DecoderTable = CmdTable<Decoder<Intf>>;

// Lives on the shell's thread. The shell and the delegate outlive the proxy;
// the delegate may be null for a proxy used only for sending.
template <class Intf> class CmdProxy : public Intf {
public:
    using Interface = Intf;

    // sourceFile names the protocol in the assertions the proxy raises.
    CmdProxy(ISwitchyard* shell, Intf* delegate, const char* prefix, const char* sourceFile,
             const DecoderTable<Intf>& decoders)
        : shell(shell), delegate(delegate), prefix(copyPrefix(prefix, sourceFile)),
          sourceFile(sourceFile), decoderTable(decoders) {}

    CmdProxy(const CmdProxy&) = delete;
    CmdProxy& operator=(const CmdProxy&) = delete;

    // Returns false for a command that is not of this protocol. A known
    // command with no delegate to apply it to is a broken rule of the proxy's
    // use: CmdProtocolAssertionException.
    bool handleCmd(CmdParser* parser) final {
        // getLastCmd(prefix), without measuring the prefix and the word again.
        std::string_view name = parser->getCmdWord();
        if (name.starts_with(prefix))
            name.remove_prefix(prefix.size());
        const Decoder<Intf>* decoder = decoderTable.find(name);
        if (decoder == nullptr)
            return false;
        if (delegate == nullptr)
            throw CmdProtocolAssertionException("delegate && \"No delegate\"", sourceFile,
                                                __LINE__);
        (*decoder)(delegate, scratch, parser);
        return true;
    }

    Intf* getDelegate() final { return delegate; }

protected:
    // Composes <prefix><name> and the parameters by their kinds, and hands
    // the command to the shell. The composer is the shell's and is not kept.
    template <class... Kinds, class... Params>
    void send(std::string_view name, const Params&... params) {
        CmdComposer* composer = shell->getComposer();
        composer->setPrefix(prefix);
        composer->beginCmd(name);
        EachArg<Kinds...>::visit(
            [composer]<class Kind>(Kind, const auto&... param) {
                WireCodec<Kind>::write(composer, param...);
            },
            params...);
        composer->endCmd();
        shell->sendCmd(composer);
    }

private:
    ISwitchyard* shell; // not owned; outlives this
    Intf* delegate;     // not owned; outlives this; null for a proxy that only sends
    const std::string prefix;
    const char* sourceFile;
    const DecoderTable<Intf>& decoderTable; // static; outlives every proxy
    DecodeScratch scratch;
};

} // namespace kx::cmdproxy

// The proxy's side, for use as X: the override that composes an operation,
// and the command-table entry that decodes it.
#define KX_CMD_SEND_OP(name, ...)                                                                  \
    void name(KX_CMD_PARAMS(__VA_ARGS__)) override {                                               \
        send<KX_CMD_KINDS(__VA_ARGS__)>(std::string_view(#name), KX_CMD_ARGS(__VA_ARGS__));        \
    }
#define KX_CMD_DECODER(name, ...)                                                                  \
    {#name, [](auto* delegate, ::kx::cmdproxy::DecodeScratch& scratch, ::kx::CmdParser* parser) {  \
         ::kx::cmdproxy::decodeCall<KX_CMD_KINDS(__VA_ARGS__)>(                                    \
             parser, scratch, [delegate](const auto&... args) { delegate->name(args...); });       \
     }},

// Defines the proxy class `name` of the protocol `intf` from the protocol's
// list `ops`: the composing overrides, and the table of decoders, built once
// and shared by every proxy of the class. sourceFile names the protocol in
// the assertions the proxy raises.
#define KX_CMD_PROXY_CLASS(name, intf, sourceFile, ops)                                            \
    class name final : public ::kx::cmdproxy::CmdProxy<intf> {                                     \
        static const ::kx::cmdproxy::DecoderTable<Interface>& decoders() {                         \
            static const ::kx::cmdproxy::DecoderTable<Interface> table{ops(KX_CMD_DECODER)};       \
            return table;                                                                          \
        }                                                                                          \
                                                                                                   \
    public:                                                                                        \
        name(::kx::ISwitchyard* shell, Interface* delegate, const char* prefix)                    \
            : CmdProxy(shell, delegate, prefix, sourceFile, decoders()) {}                         \
                                                                                                   \
        ops(KX_CMD_SEND_OP)                                                                        \
    }
