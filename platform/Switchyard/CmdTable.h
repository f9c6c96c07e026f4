// The dispatch table of a decoding proxy: command name -> decoding routine,
// built once, looked up by exact, case-sensitive name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kx {

// Looked up by a view of the command word, hashed: one lookup per command.
// The names of one protocol's few commands differ in their length or in
// their first, middle or last bytes, so those make the hash: hashing every
// byte cost more than the rest of the lookup. Names alike there only share a
// bucket.
struct CmdNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const {
        if (name.empty())
            return 0;
        const auto byte = [&](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(name[at]));
        };
        return name.size() * 0x9E3779B1u ^ byte(0) << 24 ^ byte(name.size() / 2) << 16 ^
               byte(name.size() - 1) << 8 ^ byte(name.size() / 4);
    }
};

// Entry: what a command's name leads to (its decoder).
template <class Entry>
using CmdTable = std::unordered_map<std::string, Entry, CmdNameHash, std::equal_to<>>;

} // namespace kx
