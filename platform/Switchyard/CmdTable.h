// The dispatch table of a decoding proxy: command name -> decoding routine,
// built once, looked up by exact, case-sensitive name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// Looked up by a view of the command word, hashed: one lookup per command.
// The names of one protocol's few commands differ in their length or in
// their first, middle or last bytes, so those make the hash: hashing every
// byte cost more than the rest of the lookup. Names alike there only share a
// run of slots.
struct CmdNameHash {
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

// Entry: what a command's name leads to (its decoder). Built once from the
// protocol's list, then only read: an open table of a power of two in size,
// at most half full, so a lookup is one hash, a mask and mostly one compare,
// where a node-based map divides and follows a node.
template <class Entry> class CmdTable {
public:
    CmdTable(std::initializer_list<std::pair<std::string_view, Entry>> entries) {
        size_t size = 16;
        while (size < 2 * entries.size()) {
            size *= 2;
            --shift_;
        }
        slots_.resize(size);
        // A name listed twice keeps its first entry.
        for (const auto& [name, entry] : entries)
            if (find(name) == nullptr)
                slots_[freeSlot(name)] = {std::string(name), entry, true};
    }

    // Null for a name the table does not hold.
    const Entry* find(std::string_view name) const {
        for (size_t i = home(name); slots_[i].used; i = next(i))
            if (slots_[i].name == name)
                return &slots_[i].entry;
        return nullptr;
    }

private:
    struct Slot {
        std::string name;
        Entry entry{};
        bool used = false;
    };
    // The hash's bytes lie in its upper bits: a multiply folds them all
    // into the top ones, which pick the slot.
    size_t home(std::string_view name) const {
        return static_cast<size_t>((uint64_t{CmdNameHash{}(name)} * 0x9E3779B97F4A7C15u) >> shift_);
    }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    size_t freeSlot(std::string_view name) const {
        size_t i = home(name);
        while (slots_[i].used)
            i = next(i);
        return i;
    }

    std::vector<Slot> slots_;
    int shift_ = 64 - 4; // 64 less the bits of the slots' count
};

} // namespace kx
