// Callbacks registered for as long as a subscription lives, called in the
// order added: the one subscription type of the code base (scrape hooks and
// health checks, a station's change feed, views that follow the widget model).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kx {

namespace detail {
// What a subscription cancels through, whatever its list's callback type.
class SubscriberRegistry {
public:
    virtual void drop(uint64_t id) = 0;

protected:
    ~SubscriberRegistry() = default;
};
} // namespace detail

// Keeps one callback registered while it lives. It may outlive its list (it
// then holds nothing) and may be dropped from inside any callback's call.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::SubscriberRegistry> registry, uint64_t id)
        : registry_(std::move(registry)), id_(id) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : registry_(std::exchange(other.registry_, {})), id_(other.id_) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            registry_ = std::exchange(other.registry_, {});
            id_ = other.id_;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void reset() {
        if (auto registry = registry_.lock())
            registry->drop(id_);
        registry_.reset();
    }

private:
    std::weak_ptr<detail::SubscriberRegistry> registry_;
    uint64_t id_ = 0;
};

// One thread. A callback may add and drop subscriptions of its own list while
// the list is walked: one dropped meanwhile is not called any more, one added
// is called from the next walk on.
template <class Callback> class Subscribers {
public:
    Subscribers() = default;
    Subscribers(const Subscribers&) = delete;
    Subscribers& operator=(const Subscribers&) = delete;

    [[nodiscard]] Subscription add(Callback callback) {
        const uint64_t id = registry_->nextId++;
        registry_->entries.emplace(id, std::move(callback));
        return Subscription(registry_, id);
    }

    // Whether no callback is registered: a walk would call nobody.
    bool empty() const { return registry_->entries.empty(); }

    // visit(callback) for each callback registered when the walk began.
    template <class Visit> void forEach(Visit&& visit) const {
        // Held for the walk: a callback may destroy the list itself.
        const std::shared_ptr<Registry> registry = registry_;
        const uint64_t end = registry->nextId;
        ++registry->walks;
        const WalkEnd walkEnd{*registry};
        for (auto it = registry->entries.begin(); it != registry->entries.end() && it->first < end;
             ++it)
            if (!registry->isDropped(it->first))
                visit(std::as_const(it->second));
    }

private:
    // Entries dropped during a walk stay until it ends, so that the walk's
    // iterator and a callback that is running stay valid.
    struct Registry final : detail::SubscriberRegistry {
        std::map<uint64_t, Callback> entries;
        std::vector<uint64_t> dropped;
        uint64_t nextId = 1;
        int walks = 0;

        void drop(uint64_t id) override {
            if (walks == 0)
                entries.erase(id);
            else if (entries.count(id) != 0 && !isDropped(id))
                dropped.push_back(id);
        }
        bool isDropped(uint64_t id) const {
            for (const uint64_t d : dropped)
                if (d == id)
                    return true;
            return false;
        }
    };
    struct WalkEnd {
        Registry& registry;
        ~WalkEnd() {
            if (--registry.walks == 0) {
                for (const uint64_t id : registry.dropped)
                    registry.entries.erase(id);
                registry.dropped.clear();
            }
        }
    };

    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
};

} // namespace kx
