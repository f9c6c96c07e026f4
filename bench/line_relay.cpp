// One hop of the latency bench's bare relay: accepts one connection, connects
// to the given loopback port and copies every byte it receives there, then
// exits when the client goes. Two of them in a row cross the same loopback
// hops and processes as a control command on its way to a station.
//   line_relay PORT
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoopbackPeer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: line_relay PORT\n");
        return 2;
    }
    const int listener = kx::bench::listenOnLoopback();
    const int in = ::accept(listener, nullptr, nullptr);
    const int out = kx::bench::connectToLoopback(static_cast<uint16_t>(std::stoi(argv[1])));
    if (in < 0 || out < 0)
        return 1;
    kx::bench::sendAtOnce(in);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(in, buffer, sizeof buffer, 0)) > 0)
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t part = ::send(out, buffer + sent, static_cast<size_t>(n - sent), 0);
            if (part <= 0)
                return 1;
            sent += part;
        }
    return 0;
}
