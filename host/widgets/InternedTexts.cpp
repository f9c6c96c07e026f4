// The pool of shared texts.
#include "widgets/InternedTexts.h"

namespace kx::host {

const std::string* InternedTexts::entry(std::string_view text) {
    auto it = texts_.find(text);
    if (it == texts_.end())
        it = texts_.emplace(text).first;
    return &*it;
}

const OwnEvents* InternedTexts::eventSet(const std::map<std::string, std::string>& events) {
    if (events.empty())
        return nullptr;
    return &*eventSets_.emplace(events.begin(), events.end()).first;
}

} // namespace kx::host
