// The pool of shared texts.
#include "widgets/InternedTexts.h"

#include <utility>

namespace kx::host {

// Looks a text up among the last two entries, then in the hash set, adding it if new. Equal texts
// thus yield the same pointer.
const std::string* InternedTexts::entry(std::string_view text) {
    if (*recent_[0] == text)
        return recent_[0];
    // Two texts that alternate keep swapping places here and are not hashed again.
    if (*recent_[1] == text) {
        std::swap(recent_[0], recent_[1]);
        return recent_[0];
    }
    auto it = texts_.find(text);
    if (it == texts_.end())
        it = texts_.emplace(text).first;
    recent_[1] = recent_[0];
    recent_[0] = &*it;
    return recent_[0];
}

const OwnEvents* InternedTexts::eventSet(const std::map<std::string, std::string>& events) {
    if (events.empty())
        return nullptr;
    return &*eventSets_.emplace(events.begin(), events.end()).first;
}

} // namespace kx::host
