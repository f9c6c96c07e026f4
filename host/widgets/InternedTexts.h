// Texts that the widgets of many windows share (parent names, groups, event
// names, styles) and the sets of own events, each stored once: a host holds
// dozens of widgets per pad and thousands of pads, and a widget that points
// into this pool costs a few bytes instead of a heap string of its own.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kx::host {

// Widget event -> cookie suffix, as a plan gives them.
using OwnEvents = std::map<std::string, std::string, std::less<>>;

// Everything handed out lives as long as the pool and never moves.
class InternedTexts {
public:
    InternedTexts() = default;
    // Handed-out pointers lead into this pool's own nodes.
    InternedTexts(const InternedTexts&) = delete;
    InternedTexts& operator=(const InternedTexts&) = delete;

    // The pool's copy of the text; empty for the empty text.
    std::string_view text(std::string_view text) { return *entry(text); }
    // The same as a string the pool holds, for holders that keep a pointer;
    // never null (the empty text has an entry too).
    const std::string* entry(std::string_view text);
    // The pool's copy of the set; null for an empty one.
    const OwnEvents* eventSet(const std::map<std::string, std::string>& events);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> texts_{std::string()};
    // The last two entries found, most recent first. Texts come in runs (a
    // focus change restyles sixteen windows with two styles), and comparing
    // with these costs less than hashing.
    std::array<const std::string*, 2> recent_{&*texts_.begin(), &*texts_.begin()};
    std::set<OwnEvents> eventSets_;
};

} // namespace kx::host
