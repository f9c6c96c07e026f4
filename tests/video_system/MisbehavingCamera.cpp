// Blocking sockets with short polls, so the thread notices the end quickly.
#include "MisbehavingCamera.h"

#include <chrono>
#include <stdexcept>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::station {

namespace {

// What one connection may be sent at most, so a test never runs away.
constexpr size_t kMaxBytes = size_t{64} * 1024 * 1024;

// True also when the peer has closed or the socket has an error, as poll reports those as well;
// only a recv afterwards tells them from data.
bool readable(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) > 0;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a closed peer an error
// return, where SIGPIPE would end the whole test program.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

} // namespace

MisbehavingCamera::MisbehavingCamera(std::string address, Kind kind)
    : address_(std::move(address)), kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the kernel picks a free one; getsockname below reads it back.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &where.sin_addr);
    socklen_t size = sizeof where;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        // The destructor does not run for a constructor that throws, so the socket is closed here.
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on " + address_);
    }
    port_ = ntohs(where.sin_port);
    // Last, because serve() uses listener_ from its first step.
    thread_ = std::thread([this] { serve(); });
}

MisbehavingCamera::~MisbehavingCamera() {
    // The flag goes first or join would wait forever, and the listener closes only once serve() no
    // longer polls it.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void MisbehavingCamera::serve() {
    while (!stop_) {
        // Bounds the wait, so stop_ is looked at again within about 50 ms when nobody connects.
        if (!readable(listener_, 50))
            continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        ++connections_;
        misbehave(connection);
        ::close(connection);
    }
}

void MisbehavingCamera::misbehave(int connection) {
    // The client's request first, so its writes do not fail.
    readable(connection, 1000);
    char request[4096];
    // MSG_DONTWAIT keeps recv from blocking when the second passed without a request.
    if (::recv(connection, request, sizeof request, MSG_DONTWAIT) <= 0)
        return;
    const std::string status = "RTSP/1.0 200 OK\r\n";
    const std::string filler(size_t{64} * 1024, 'a');
    size_t sent = 0;
    switch (kind_) {
    case Drip:
        // Starts over after the line's 17 characters: byte 17 is 'R' again.
        for (size_t i = 0; !stop_ && i < 1000; ++i) {
            if (!sendAll(connection, status.substr(i % status.size(), 1)))
                return;
            // A closed peer shows as readable with nothing to read.
            if (readable(connection, 200) && ::recv(connection, request, sizeof request, 0) <= 0)
                return;
        }
        return;
    case EndlessBody:
        if (!sendAll(connection, status + "CSeq: 1\r\nContent-Length: 2000000000\r\n\r\n"))
            return;
        break;
    case HugeHeader:
        if (!sendAll(connection, status + "CSeq: 1\r\nX-Filler: "))
            return;
        break;
    }
    // The filler has no line break, so the huge header stays one line. 64 KiB a round reaches the
    // 64 MiB limit after 1024 rounds.
    while (!stop_ && sent < kMaxBytes && sendAll(connection, filler)) {
        sent += filler.size();
        // Reads and drops what the client sends meanwhile; a result of zero or less means it has
        // gone.
        if (readable(connection, 1) && ::recv(connection, request, sizeof request, 0) <= 0)
            return;
    }
}

} // namespace kx::station
