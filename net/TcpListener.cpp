// A listening socket on the loop and its admission of connections.
#include "net/TcpListener.h"

#include <map>
#include <stdexcept>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "net/LinkLine.h"
#include "net/LogBurst.h"
#include "net/NetLog.h"

namespace kx::net {

namespace internal {

// Shared by the listener and its slots, so a slot can give its place back
// after the listener is gone.
struct Admission {
    // The entry in strangers is the connection's place, so erasing it frees the place, whether its
    // slot, makeRoomFor() or expireStrangers() does it. close stays empty until the owner calls
    // onDisplaced().
    struct Stranger {
        std::string address;
        std::chrono::steady_clock::time_point since;
        std::function<void()> close;
    };
    size_t admitted = 0;
    // By id, which grows with each accept: the oldest first.
    std::map<uint64_t, Stranger> strangers;
    uint64_t nextId = 1;
};

} // namespace internal

namespace {

// Pause after a failed accept (out of descriptors, say) before the next one.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

void refuseInLineProtocol(boost::asio::ip::tcp::socket& socket) {
    static const std::string kRefusal = composeLinkError("too many connections") + "\n";
    boost::system::error_code ignored;
    // One attempt with its outcome ignored: refuse() has made the socket non-blocking, so a peer
    // that cannot take the bytes goes without the answer.
    socket.write_some(boost::asio::buffer(kRefusal), ignored);
}

std::string addressOf(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code error;
    const auto endpoint = socket.remote_endpoint(error);
    // The peer may be gone by now. All such connections then share the address "?" and count
    // together against the limit per address.
    return error ? std::string("?") : endpoint.address().to_string();
}

} // namespace

ConnectionSlot::ConnectionSlot(std::shared_ptr<internal::Admission> admission, uint64_t id)
    : admission_(std::move(admission)), id_(id) {}

// The move leaves other without an admission_, so its destructor gives nothing back and the place
// is counted once.
ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : admission_(std::move(other.admission_)), id_(other.id_), admitted_(other.admitted_) {}

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
        // The place held so far is given back before the new one is taken over. Without the self
        // check, a move onto itself would give up its own place.
        release();
        admission_ = std::move(other.admission_);
        id_ = other.id_;
        admitted_ = other.admitted_;
    }
    return *this;
}

ConnectionSlot::~ConnectionSlot() { release(); }

void ConnectionSlot::release() {
    if (!admission_)
        return;
    // admit() has already erased the entry, so an admitted slot only lowers the count. For a
    // stranger displaced earlier the erase finds nothing, which does no harm.
    if (admitted_)
        --admission_->admitted;
    else
        admission_->strangers.erase(id_);
    // Makes a second release do nothing, so the count cannot drop twice for one slot.
    admission_.reset();
}

void ConnectionSlot::onDisplaced(std::function<void()> close) {
    if (!admission_ || admitted_)
        return;
    if (auto found = admission_->strangers.find(id_); found != admission_->strangers.end())
        found->second.close = std::move(close);
}

void ConnectionSlot::admit() {
    if (!admission_ || admitted_)
        return;
    // close goes with the entry, so neither makeRoomFor() nor expireStrangers() can reach the
    // connection any more. The cap is tested when a connection is accepted, not here.
    admission_->strangers.erase(id_);
    ++admission_->admitted;
    admitted_ = true;
}

TcpListener::TcpListener(boost::asio::io_context& io, const HostPort& where, AcceptHandler onAccept,
                         ListenerLimits limits, Refusal refusal)
    : acceptor_(io), onAccept_(std::move(onAccept)), limits_(limits),
      refusal_(refusal ? std::move(refusal) : Refusal(refuseInLineProtocol)),
      admission_(std::make_shared<internal::Admission>()), retryTimer_(io), expiryTimer_(io),
      guard_(io) {
    boost::system::error_code error;
    // make_address takes only numeric addresses, so the one name allowed is replaced first.
    const std::string host = where.host == "localhost" ? "127.0.0.1" : where.host;
    const auto ip = boost::asio::ip::make_address(host, error);
    if (error)
        throw std::runtime_error("cannot listen on " + formatHostPort(where) + ": '" + where.host +
                                 "' is not an IP address");
    const boost::asio::ip::tcp::endpoint endpoint(ip, where.port);
    acceptor_.open(endpoint.protocol(), error);
    // Has to come before bind to have an effect on it. Each step runs only if those before it
    // succeeded, so error keeps the first failure for the message.
    if (!error)
        acceptor_.set_option(boost::asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor_.bind(endpoint, error);
    if (!error)
        acceptor_.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("cannot listen on " + formatHostPort(where) + ": " +
                                 error.message());
    LOG4CPLUS_INFO(netLogger(), "listening on " << address());
    acceptNext();
}

TcpListener::~TcpListener() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

uint16_t TcpListener::port() const {
    boost::system::error_code error;
    return acceptor_.local_endpoint(error).port();
}

std::string TcpListener::address() const {
    boost::system::error_code error;
    const auto endpoint = acceptor_.local_endpoint(error);
    return formatHostPort({endpoint.address().to_string(), endpoint.port()});
}

size_t TcpListener::openConnections() const {
    return admission_->admitted + admission_->strangers.size();
}

size_t TcpListener::strangers() const { return admission_->strangers.size(); }

void TcpListener::acceptNext() {
    // One accept is pending at a time: onAccept() starts the next itself or leaves that to the
    // retry timer.
    acceptor_.async_accept(guard_.wrap(
        [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            onAccept(error, std::move(socket));
        }));
}

void TcpListener::onAccept(const boost::system::error_code& error,
                           boost::asio::ip::tcp::socket socket) {
    // The acceptor was closed, so the chain of accepts ends here.
    if (error == boost::asio::error::operation_aborted)
        return;
    if (error) {
        LOG4CPLUS_WARN(netLogger(), "accept on " << address() << " failed: " << error.message());
        retryTimer_.start(kAcceptRetryDelay, [this] { acceptNext(); });
        return;
    }
    std::string address = addressOf(socket);
    // The cap is tested first because makeRoomFor() may close a stranger, which must not happen
    // for a newcomer that is refused anyway.
    if (admission_->admitted >= limits_.maxConnections) {
        refuse(std::move(socket), "connections open, the cap");
    } else if (makeRoomFor(address)) {
        addStranger(std::move(socket), std::move(address));
    } else {
        holdForFirstBytes(std::move(socket), std::move(address));
    }
    acceptNext();
}

void TcpListener::addStranger(boost::asio::ip::tcp::socket socket, std::string address) {
    const uint64_t id = admission_->nextId++;
    admission_->strangers.emplace(
        id,
        internal::Admission::Stranger{std::move(address), std::chrono::steady_clock::now(), {}});
    // A pending timer was set for an older stranger and so is due no later than this one needs.
    // expireStrangers() sets it again for whoever is then the oldest.
    if (!expiryTimer_.isPending())
        armExpiry();
    // The entry is in place before this call, so the handler can call onDisplaced() or admit() on
    // the slot straight away.
    onAccept_(std::move(socket), ConnectionSlot(admission_, id));
}

struct TcpListener::Held {
    Held(boost::asio::ip::tcp::socket s, std::string from)
        : socket(std::move(s)), address(std::move(from)), timer(socket.get_executor()) {}
    // Declared before timer, which is built from this socket's executor.
    boost::asio::ip::tcp::socket socket;
    std::string address;
    boost::asio::steady_timer timer;
};

// Called when makeRoomFor() found no place. While held, a newcomer has no slot and counts neither
// as a stranger nor as admitted.
void TcpListener::holdForFirstBytes(boost::asio::ip::tcp::socket socket, std::string address) {
    // Already said something: in at once, over the pool.
    boost::system::error_code error;
    if (socket.available(error) > 0 && !error &&
        admission_->strangers.size() < 2 * limits_.maxStrangers) {
        addStranger(std::move(socket), std::move(address));
        return;
    }
    // The oldest of the held has had its moment: it makes way.
    if (held_.size() >= limits_.maxStrangers)
        release(held_.begin()->first, "strangers waiting, and this one said nothing");
    const uint64_t id = nextHeld_++;
    auto& held = held_[id] = std::make_unique<Held>(std::move(socket), std::move(address));
    held->timer.expires_after(limits_.eagerWait);
    // The timer and the read wait below race, and the first to call release() ends the other. Both
    // carry the id rather than a pointer, so the late one finds no entry.
    held->timer.async_wait(guard_.wrap([this, id](const boost::system::error_code& waitError) {
        if (waitError)
            return;
        // A busy loop may come to the timer before the read it is racing,
        // with the bytes already there: those were said in time.
        const auto found = held_.find(id);
        boost::system::error_code error;
        const bool spoke =
            found != held_.end() && found->second->socket.available(error) > 0 && !error;
        release(id, spoke ? nullptr : "strangers waiting, and this one said nothing");
    }));
    // Waits for readiness without reading, so the first bytes are still in the socket for the
    // handler that receives it.
    held->socket.async_wait(boost::asio::ip::tcp::socket::wait_read,
                            guard_.wrap([this, id](const boost::system::error_code& waitError) {
                                if (!waitError)
                                    release(id, nullptr);
                            }));
}

void TcpListener::release(uint64_t heldId, const char* refusal) {
    const auto found = held_.find(heldId);
    if (found == held_.end())
        return;
    // Taken out of the map first, so a wait that has already completed but not yet run finds
    // nothing under this id.
    std::unique_ptr<Held> held = std::move(found->second);
    held_.erase(found);
    boost::system::error_code ignored;
    held->timer.cancel();
    held->socket.cancel(ignored);
    // Tested again since the pool may have filled during the wait. With maxStrangers at 32, a
    // newcomer still gets in at 63 strangers and is refused at 64.
    if (refusal == nullptr && admission_->strangers.size() < 2 * limits_.maxStrangers)
        addStranger(std::move(held->socket), std::move(held->address));
    else
        refuse(std::move(held->socket), refusal ? refusal : "strangers over the pool, the cap");
}

bool TcpListener::makeRoomFor(const std::string& address) {
    auto& strangers = admission_->strangers;
    size_t fromAddress = 0;
    for (const auto& [id, stranger] : strangers)
        fromAddress += stranger.address == address ? 1 : 0;
    // With 16 strangers from this address and 20 in all, the pool has room but the address does
    // not, so only one of its own can give way.
    const bool addressFull = fromAddress >= limits_.maxStrangersPerAddress;
    if (!addressFull && strangers.size() < limits_.maxStrangers)
        return true;
    const auto latest = std::chrono::steady_clock::now() - limits_.displaceAfter;
    for (auto it = strangers.begin(); it != strangers.end(); ++it) {
        if (it->second.since > latest)
            break; // the rest are younger still
        if (addressFull && it->second.address != address)
            continue;
        // Moved out and erased before the call, because close may destroy the slot, which erases
        // the same id. The iterator is not used after this.
        std::function<void()> close = std::move(it->second.close);
        strangers.erase(it);
        KX_LOG_BURST(WARN, netLogger(),
                     "listener on " << this->address() << ": a stranger from " << address
                                    << " gave way to a newcomer");
        if (close)
            close();
        return true;
    }
    return false;
}

void TcpListener::refuse(boost::asio::ip::tcp::socket socket, const char* why) {
    KX_LOG_BURST(WARN, netLogger(), "listener on " << address() << ": connection refused, " << why);
    boost::system::error_code ignored;
    // Keeps the refusal from stalling the loop on a peer that does not read.
    socket.non_blocking(true, ignored);
    refusal_(socket);
    socket.close(ignored);
}

void TcpListener::expireStrangers() {
    const auto latest = std::chrono::steady_clock::now() - limits_.strangerDeadline;
    // The closers are gathered first and run after the loop, since each may change strangers
    // through its slot.
    std::vector<std::function<void()>> closing;
    auto& strangers = admission_->strangers;
    // Ids grow with time, so the first entry young enough ends the search. With a deadline of 2000
    // ms, entries from 0, 300 and 1900 ms looked at on 2300 lose the first two.
    while (!strangers.empty() && strangers.begin()->second.since <= latest) {
        closing.push_back(std::move(strangers.begin()->second.close));
        strangers.erase(strangers.begin());
    }
    if (!closing.empty())
        KX_LOG_BURST(WARN, netLogger(),
                     "listener on " << address() << ": " << closing.size()
                                    << " connection(s) closed, no token within "
                                    << limits_.strangerDeadline.count() << " ms");
    for (auto& close : closing)
        if (close)
            close();
    armExpiry();
}

void TcpListener::armExpiry() {
    const auto& strangers = admission_->strangers;
    if (strangers.empty())
        return;
    const auto due = strangers.begin()->second.since + limits_.strangerDeadline;
    // The cast drops the fraction, so one millisecond is added to avoid waking just before the
    // deadline: 1599.4 ms left becomes 1600. An overdue entry gives a negative wait, which is
    // raised to 1 ms below.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                          due - std::chrono::steady_clock::now()) +
                      std::chrono::milliseconds(1);
    expiryTimer_.start(std::max(wait, std::chrono::milliseconds(1)), [this] { expireStrangers(); });
}

} // namespace kx::net
