// Loopback sockets of the bare benchmark programs.
#include "LoopbackPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kx::bench {

int listenOnLoopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still zero here, so bind lets the system pick a free one, and getsockname writes
    // the chosen port back into address for the line printed below.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("cannot listen on loopback");
        std::exit(1);
    }
    std::printf("listening 127.0.0.1:%u\n", ntohs(address.sin_port));
    // Standard output is fully buffered when it is a pipe, so without the flush the reader would
    // wait for a port that is still in the buffer.
    std::fflush(stdout);
    return fd;
}

void sendAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectToLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The condition above also holds when socket itself failed, and then there is no
        // descriptor to close.
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Set before the caller gets the socket, so it already covers the first send.
    sendAtOnce(fd);
    return fd;
}

} // namespace kx::bench
