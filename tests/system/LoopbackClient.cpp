// Blocking loopback sockets with poll() bounds.
#include "LoopbackClient.h"

#include "PollDeadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::systemtest {

// Wraps one blocking TCP socket, with fd_ also serving as the open flag: it is -1 after a failed
// connect or a close(), and sends and reads then return at once. Received bytes gather in pending_
// until they hold a full line.
LoopbackClient::LoopbackClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        close();
}

LoopbackClient::~LoopbackClient() { close(); }

// Resetting fd_ makes a second call harmless, such as the destructor's after an explicit close().
void LoopbackClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        // May take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, a peer that has
        // gone would end the test process by SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return fd_ >= 0;
}

std::optional<std::string> LoopbackClient::readLine(std::chrono::milliseconds timeout) {
    // One deadline covers the whole call, however many pieces the line arrives in.
    const auto deadline = Clock::now() + timeout;
    while (fd_ >= 0) {
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            // From "@ok\n@na" this returns "@ok" and keeps "@na" for the next call.
            pending_.erase(0, lf + 1);
            return line;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, remainingMs(deadline)) <= 0)
            return std::nullopt;
        char buffer[65536];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<size_t>(n));
    }
    return std::nullopt;
}

bool LoopbackClient::closedByPeer(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, remainingMs(deadline)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // A reset connection counts as closed, just like an orderly end.
        if (n <= 0)
            return true;
    }
    return true;
}

std::optional<std::string> queryStationState(uint16_t port, const std::string& token) {
    LoopbackClient client(port);
    if (!client.isOpen() || !client.send("@state \"" + token + "\"\n"))
        return std::nullopt;
    return client.readLine(std::chrono::seconds(5));
}

} // namespace kx::systemtest
