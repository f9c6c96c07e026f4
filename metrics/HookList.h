// Callbacks registered for as long as their registration object lives: the
// scrape hooks of a registry and the checks of a program's health.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace kx::metrics {

// Removes its callback when destroyed. The list it came from outlives it.
class HookRegistration {
public:
    explicit HookRegistration(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~HookRegistration() { cancel_(); }
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;

private:
    std::function<void()> cancel_;
};

// Callbacks kept in the order added. One thread; a callback must not add or
// remove callbacks of the same list while the list is being walked.
template <class Callback> class HookList {
public:
    HookList() = default;
    HookList(const HookList&) = delete;
    HookList& operator=(const HookList&) = delete;

    [[nodiscard]] std::unique_ptr<HookRegistration> add(Callback callback) {
        const uint64_t id = nextId_++;
        hooks_.emplace(id, std::move(callback));
        return std::make_unique<HookRegistration>([this, id] { hooks_.erase(id); });
    }

    template <class Visit> void forEach(Visit&& visit) const {
        for (const auto& [id, callback] : hooks_)
            visit(callback);
    }

private:
    std::map<uint64_t, Callback> hooks_;
    uint64_t nextId_ = 1;
};

} // namespace kx::metrics
