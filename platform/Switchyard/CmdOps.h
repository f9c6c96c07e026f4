// How a protocol describes its operations: once each, in one list, from which
// the interface's methods, the proxy's composing overrides, its decoders and
// its command table are all expanded.
//
// A protocol's list is a macro taking a macro X and calling it once per
// operation, in the order the operations are declared:
//
//   #define EXAMPLE_OPS(X)
//       /* What the operation does, for its callers. */
//       X(Window_SetFocus, (Text, widget))
//       X(ComboBox_SetList, (Text, list), (TextList, count, items))
//
// (each line but the last ending in a backslash).
//
// Each argument is (kind, parameter name), or (kind, name, name) for the
// kinds that take two parameters. The kind fixes the parameter types and the
// wire form; the kinds are the types of namespace kx::cmdwire below. The
// operation's name is its name on the wire.
#pragma once

namespace kx::cmdwire {

// The argument kinds. Param (and Param2) are the C++ parameter types an
// operation takes for them; Switchyard/CmdProxySupport.h reads and writes them.

// One text token.
struct Text {
    using Param = const char*;
};
// One text token naming something a receiver stores; a receiver refuses one
// over the name limit.
struct Name {
    using Param = const char*;
};
// One text token handed on as a writable copy of the receiver's own.
struct OwnText {
    using Param = char*;
};
struct Int {
    using Param = int;
};
// A record, field by field, in its own order.
template <class Rec> struct Record { using Param = const Rec&; };
// A record whose name fields a receiver holds to the name limit (the
// record's checkNames).
template <class Rec> struct NamedRecord { using Param = const Rec&; };
// A record a receiver reads into one of its own, again for every command:
// for the records that come all the time, so that their texts keep the room
// they had.
template <class Rec> struct ReusedRecord { using Param = const Rec&; };
// A list of texts: its count, then the items.
struct TextList {
    using Param = int;
    using Param2 = const char* const*;
};
// A list of names (each held to the name limit): its count, then the items.
struct NameList {
    using Param = int;
    using Param2 = const char* const*;
};
// The items alone, with neither a count nor an end mark: the last argument,
// it takes every token left on the line, each a name.
struct TrailingNames {
    using Param = int;
    using Param2 = const char* const*;
};
// A byte payload: one bytes token, then the length.
struct Bytes {
    using Param = const char*;
    using Param2 = int;
};

} // namespace kx::cmdwire

// KX_CMD_EACH(M, (a, b), (c, d)) is M(a, b), M(c, d): M applied to each
// parenthesised group, the results separated by commas. Up to 64 groups.
#define KX_CMD_EACH(M, ...) __VA_OPT__(KX_CMD_RESCAN(KX_CMD_EACH_STEP(M, __VA_ARGS__)))
#define KX_CMD_EACH_STEP(M, group, ...)                                                            \
    M group __VA_OPT__(, KX_CMD_EACH_AGAIN KX_CMD_EMPTY_PARENS(M, __VA_ARGS__))
#define KX_CMD_EACH_AGAIN() KX_CMD_EACH_STEP
#define KX_CMD_EMPTY_PARENS ()
#define KX_CMD_RESCAN(...) KX_CMD_RESCAN4(KX_CMD_RESCAN4(KX_CMD_RESCAN4(__VA_ARGS__)))
#define KX_CMD_RESCAN4(...)                                                                        \
    KX_CMD_RESCAN1(KX_CMD_RESCAN1(KX_CMD_RESCAN1(KX_CMD_RESCAN1(__VA_ARGS__))))
#define KX_CMD_RESCAN1(...) __VA_ARGS__

// One argument group as parameter declarations, as the names to pass on, as
// its kind.
#define KX_CMD_PARAM(kind, first, ...)                                                             \
    ::kx::cmdwire::kind::Param first __VA_OPT__(, ::kx::cmdwire::kind::Param2 __VA_ARGS__)
#define KX_CMD_ARG(kind, ...) __VA_ARGS__
#define KX_CMD_KIND(kind, ...) ::kx::cmdwire::kind

#define KX_CMD_PARAMS(...) KX_CMD_EACH(KX_CMD_PARAM, __VA_ARGS__)
#define KX_CMD_ARGS(...) KX_CMD_EACH(KX_CMD_ARG, __VA_ARGS__)
#define KX_CMD_KINDS(...) KX_CMD_EACH(KX_CMD_KIND, __VA_ARGS__)

// The interface's side, for use as X inside its class: an operation every
// implementation supplies; one whose default forwards to getDelegate(); the
// same as an override of an operation a base declares.
#define KX_CMD_PURE_OP(name, ...) virtual void name(KX_CMD_PARAMS(__VA_ARGS__)) = 0;
#define KX_CMD_FORWARDING_OP(name, ...)                                                            \
    virtual void name(KX_CMD_PARAMS(__VA_ARGS__)) { getDelegate()->name(KX_CMD_ARGS(__VA_ARGS__)); }
#define KX_CMD_FORWARDING_OVERRIDE(name, ...)                                                      \
    void name(KX_CMD_PARAMS(__VA_ARGS__)) override {                                               \
        getDelegate()->name(KX_CMD_ARGS(__VA_ARGS__));                                             \
    }
