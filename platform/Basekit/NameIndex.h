// Finds an object by its name in one memory trip, or close to it: an open
// table of (hash, object) slots, so a lookup reads one slot line and the
// object it names, where a node-based map reads its bucket, the node before
// and the node. With thousands of pads every event starts with such cold
// lookups (the pad's window in the host, its handler in the module).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// An object's name: its member `name` (std::string).
struct NameMember {
    template <typename T> const std::string& operator()(const T& object) const {
        return object.name;
    }
};
// An object's name as its getName() gives it.
struct NameGetter {
    template <typename T> const std::string& operator()(const T& object) const {
        return object.getName();
    }
};

// T's name (NameOf) stays as it is while T is held. Holds pointers it does
// not own; an entry is removed before its object goes.
template <typename T, typename NameOf = NameMember> class NameIndex {
public:
    T* find(std::string_view name) const {
        if (slots_.empty())
            return nullptr;
        const uint64_t hash = hashOf(name);
        for (size_t i = hash & mask(); slots_[i].object != nullptr; i = (i + 1) & mask())
            if (slots_[i].hash == hash && NameOf{}(*slots_[i].object) == name)
                return slots_[i].object;
        return nullptr;
    }
    // The object must not be in the index yet.
    void insert(T* object) {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        place({hashOf(NameOf{}(*object)), object});
        ++count_;
    }
    void erase(const T* object) {
        if (slots_.empty())
            return;
        size_t i = hashOf(NameOf{}(*object)) & mask();
        while (slots_[i].object != object) {
            if (slots_[i].object == nullptr)
                return;
            i = (i + 1) & mask();
        }
        // Moves back the slots after it that would no longer be reached.
        for (size_t next = (i + 1) & mask(); slots_[next].object != nullptr;
             next = (next + 1) & mask()) {
            const size_t home = slots_[next].hash & mask();
            if (((next - home) & mask()) >= ((next - i) & mask())) {
                slots_[i] = slots_[next];
                i = next;
            }
        }
        slots_[i] = {};
        --count_;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        T* object = nullptr;
    };
    static uint64_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }
    size_t mask() const { return slots_.size() - 1; }
    void place(Slot slot) {
        size_t i = slot.hash & mask();
        while (slots_[i].object != nullptr)
            i = (i + 1) & mask();
        slots_[i] = slot;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (const Slot& slot : old)
            if (slot.object != nullptr)
                place(slot);
    }

    std::vector<Slot> slots_; // a power of two in size, at most half full
    size_t count_ = 0;
};

} // namespace kx
