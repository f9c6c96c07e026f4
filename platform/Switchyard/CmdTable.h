// The dispatch table of a decoding proxy: command name -> decoding routine,
// built once, looked up by exact, case-sensitive name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kx {

class CmdParser;

// Looked up by a view of the command word, hashed: one lookup per command.
struct CmdNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

template <class Proxy>
using CmdTable =
    std::unordered_map<std::string, void (Proxy::*)(CmdParser*), CmdNameHash, std::equal_to<>>;

} // namespace kx
