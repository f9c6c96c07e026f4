// The attribute map a service keeps its owned and referenced objects in, and
// the two endpoint templates that carry the connection machinery every
// endpoint class shares. Assertions raised here name "SwitchyardJr".
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Switchyard/CmdHandler.h"
#include "Switchyard/ISwitchyard.h"
#include "Switchyard/ServiceEndpoint.h"
#include "Switchyard/SwitchyardAssertionException.h"

namespace kx {

#define KX_SWITCHYARDJR_ASSERT(expr)                                                               \
    throw ::kx::CmdProtocolAssertionException(#expr, "SwitchyardJr", __LINE__)

// Base of every holder of the attribute map; holders are destroyed through it.
class VABase {
public:
    virtual ~VABase() = default;
};

// Holds one object, owned or only referred to.
template <class T> class VariantAttributeT : public VABase {
public:
    // Refers to the object; never destroys it.
    explicit VariantAttributeT(T* object) : object(object), owned(false) {}
    // Takes the object over.
    explicit VariantAttributeT(std::unique_ptr<T> object) : object(object.release()), owned(true) {}
    VariantAttributeT(const VariantAttributeT&) = delete;
    VariantAttributeT& operator=(const VariantAttributeT&) = delete;

    ~VariantAttributeT() override {
        if (owned && object != nullptr)
            delete object;
        object = nullptr;
        owned = false;
    }

    T* object;
    bool owned;
};

// Map from a key (a type prefix and a name) to an owned holder; the prefix
// alone tells the holder's type. Keys are hashed, so a lookup costs the same
// with ten pads or ten thousand, and a prefix and a name are looked up as they
// are, without joining them into a key first. Where order matters (clearing),
// keys are taken in ascending byte order.
class VariantAttributeMap {
public:
    enum Flags : int {
        AllowReassign = 1, // assigning an existing key replaces its holder
        NullIfMissing = 2, // looking up a missing key gives null
        QuietRemove = 4,   // removing a missing key gives null
    };

    explicit VariantAttributeMap(int flags) : flags_(flags) {}
    VariantAttributeMap(const VariantAttributeMap&) = delete;
    VariantAttributeMap& operator=(const VariantAttributeMap&) = delete;
    ~VariantAttributeMap() { clearAttributes(); }

    // Returns the holder that was replaced, or null. Without AllowReassign an
    // existing key fails with "Duplicated assignment" and the offered holder
    // is destroyed with whatever it owns.
    std::unique_ptr<VABase> setAttribute(std::string_view key, std::unique_ptr<VABase> holder) {
        return set(SplitKey{{}, key}, std::move(holder));
    }

    VABase* getAttribute(std::string_view key) const { return get(SplitKey{{}, key}); }

    std::unique_ptr<VABase> removeAttribute(std::string_view key) {
        return remove(SplitKey{{}, key});
    }

    template <class T> T* getObject(std::string_view name, std::string_view prefix) const {
        VABase* holder = get(SplitKey{prefix, name});
        return holder ? static_cast<VariantAttributeT<T>*>(holder)->object : nullptr;
    }

    template <class T>
    std::unique_ptr<VABase> setObject(std::string_view name, std::string_view prefix, T* object) {
        return set(SplitKey{prefix, name}, std::make_unique<VariantAttributeT<T>>(object));
    }

    template <class T>
    std::unique_ptr<VABase> setObject(std::string_view name, std::string_view prefix,
                                      std::unique_ptr<T> object) {
        return set(SplitKey{prefix, name},
                   std::make_unique<VariantAttributeT<T>>(std::move(object)));
    }

    std::unique_ptr<VABase> removeObject(std::string_view name, std::string_view prefix) {
        return remove(SplitKey{prefix, name});
    }

    // Destroys every holder in ascending key order, then empties the map.
    void clearAttributes() {
        std::vector<std::pair<const std::string, std::unique_ptr<VABase>>*> ordered;
        ordered.reserve(entries_.size());
        for (auto& entry : entries_)
            ordered.push_back(&entry);
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        for (auto* entry : ordered)
            entry->second.reset();
        entries_.clear();
    }

    int getFlags() const { return flags_; }
    size_t size() const { return entries_.size(); }

private:
    // A key as its two parts: prefix followed by name.
    struct SplitKey {
        std::string_view prefix;
        std::string_view name;
    };

    // FNV-1a over the bytes, so a key hashes the same whole or in two parts.
    struct KeyHash {
        using is_transparent = void;
        static size_t feed(size_t hash, std::string_view bytes) {
            for (unsigned char c : bytes)
                hash = (hash ^ c) * 1099511628211u;
            return hash;
        }
        size_t operator()(const std::string& key) const { return feed(kSeed, key); }
        size_t operator()(const SplitKey& key) const {
            return feed(feed(kSeed, key.prefix), key.name);
        }
        static constexpr size_t kSeed = 14695981039346656037u;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const { return a == b; }
        bool operator()(const SplitKey& a, const std::string& b) const { return (*this)(b, a); }
        bool operator()(const std::string& a, const SplitKey& b) const {
            return a.size() == b.prefix.size() + b.name.size() && a.starts_with(b.prefix) &&
                   std::string_view(a).substr(b.prefix.size()) == b.name;
        }
    };

    std::unique_ptr<VABase> set(const SplitKey& key, std::unique_ptr<VABase> holder) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            std::string text;
            text.reserve(key.prefix.size() + key.name.size());
            text.append(key.prefix).append(key.name);
            entries_.emplace(std::move(text), std::move(holder));
            return nullptr;
        }
        if (!(flags_ & AllowReassign))
            KX_SWITCHYARDJR_ASSERT(0 && "Duplicated assignment");
        std::swap(it->second, holder);
        return holder;
    }

    VABase* get(const SplitKey& key) const {
        auto it = entries_.find(key);
        if (it != entries_.end())
            return it->second.get();
        if (!(flags_ & NullIfMissing))
            KX_SWITCHYARDJR_ASSERT(0 && "Attribute not found");
        return nullptr;
    }

    std::unique_ptr<VABase> remove(const SplitKey& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            if (!(flags_ & QuietRemove))
                KX_SWITCHYARDJR_ASSERT(0 && "Cannot find an attribute to remove");
            return nullptr;
        }
        std::unique_ptr<VABase> holder = std::move(it->second);
        entries_.erase(it);
        return holder;
    }

    int flags_;
    std::unordered_map<std::string, std::unique_ptr<VABase>, KeyHash, KeyEqual> entries_;
};

// An endpoint speaking protocol P: a ServiceEndpoint face for the shell and a
// P face that inbound commands and peers reach. Connected either to a peer
// endpoint (protocol = the peer's P face) or through the shell (protocol =
// impl, the composing proxy a derived class makes in shellConnectEx).
template <class P> class SimpleEndpointBaseT : public ServiceEndpoint, public P {
public:
    SimpleEndpointBaseT() = default;
    ~SimpleEndpointBaseT() override = default;

    void attachPeer(ServiceEndpoint* newPeer) override {
        if (protocol != nullptr)
            KX_SWITCHYARDJR_ASSERT(protocol == 0 && "Already connected");
        // A peer speaking another protocol would be used as this one.
        P* peerProtocol = dynamic_cast<P*>(newPeer->getHandler());
        if (peerProtocol == nullptr)
            KX_SWITCHYARDJR_ASSERT(peerProtocol && "Peer speaks another protocol");
        peer = newPeer;
        protocol = peerProtocol;
    }

    CmdHandler* getHandler() override { return static_cast<P*>(this); }
    P* getInbound() { return static_cast<P*>(this); }

    P* getOutbound() {
        if (protocol == nullptr)
            KX_SWITCHYARDJR_ASSERT(protocol && "Not connected yet");
        return protocol;
    }

    void disconnect() override { dropConnection(); }

    // Inbound commands go to the proxy, which decodes them onto this P face.
    // Without a proxy (never shell-connected) the command is not taken.
    bool handleCmd(CmdParser* parser) override { return impl ? impl->handleCmd(parser) : false; }

    bool isConnected() const { return protocol != nullptr; }

protected:
    // Back to Made. Returns false, doing nothing, when it is the peer calling
    // back from inside this endpoint's own disconnect: the rest is done here
    // once, and a derived class raises its notice once.
    bool dropConnection() {
        if (disconnecting_)
            return false;
        if (peer != nullptr) {
            // Cleared first so that nothing is left to undo when the peer's
            // own disconnect calls back here.
            ServiceEndpoint* former = peer;
            peer = nullptr;
            disconnecting_ = true;
            former->disconnect();
            disconnecting_ = false;
        }
        if (shell != nullptr) {
            ISwitchyard* former = shell;
            shell = nullptr;
            former->detachHandler(static_cast<P*>(this));
            shell = nullptr;
        }
        protocol = nullptr;
        impl.reset();
        return true;
    }

    std::unique_ptr<P> impl;
    P* protocol = nullptr;           // not owned: impl or the peer's P face
    ISwitchyard* shell = nullptr;    // not owned; outlives the connection
    ServiceEndpoint* peer = nullptr; // not owned; outlives the connection

private:
    bool disconnecting_ = false; // inside dropConnection, calling the peer
};

// Adds connection notices: onConnected with attachPeer or an event of kind 1,
// onDisconnected with every disconnect or an event of kind 2.
template <class P> class ConnectionManagedEndpointBaseT : public SimpleEndpointBaseT<P> {
public:
    void attachPeer(ServiceEndpoint* newPeer) override {
        SimpleEndpointBaseT<P>::attachPeer(newPeer);
        onConnected();
    }

    // The notice comes with every disconnect, also when nothing was
    // connected, but not for the peer's call back during this one.
    void disconnect() override {
        if (this->dropConnection())
            onDisconnected();
    }

    // Events change no member: after a kind 2 the proxy still stands.
    bool handleEvent(ICmdEvent* event) override {
        switch (event->getKind()) {
        case kCmdEventConnected:
            onConnected();
            break;
        case kCmdEventDisconnected:
            onDisconnected();
            break;
        default:
            break;
        }
        return false;
    }

    virtual void onConnected() {}
    virtual void onDisconnected() {}
};

} // namespace kx
