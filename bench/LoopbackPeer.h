// What the two bare loopback programs of the benchmarks share: a listener on
// 127.0.0.1 at a free port, announced on standard output as "listening 127.0.0.1:PORT"
// for the bench that starts them.
#pragma once

#include <cstdint>

namespace kx::bench {

// The listening socket's descriptor; exits the program when it cannot listen.
int listenOnLoopback();
// A connection to 127.0.0.1:port with Nagle's delay off, as the programs
// measured keep theirs; -1 when it fails.
int connectToLoopback(uint16_t port);
// Turns Nagle's delay off on an accepted connection.
void sendAtOnce(int fd);

} // namespace kx::bench
