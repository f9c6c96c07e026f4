// The ingest bench's floor: a process that only receives lines. It serves one
// connection at a time, counts the line feeds until the client shuts its side,
// then answers "done N" with the count. Runs until it is stopped.
//   line_sink
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "LoopbackPeer.h"

int main() {
    const int listener = kx::bench::listenOnLoopback();
    std::vector<char> buffer(size_t{64} * 1024);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return 1;
        size_t lines = 0;
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
            for (const char* p = buffer.data();
                 (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + n - p))) !=
                 nullptr;
                 ++p)
                ++lines;
        char answer[32];
        const int size = std::snprintf(answer, sizeof answer, "done %zu\n", lines);
        ::send(fd, answer, static_cast<size_t>(size), MSG_NOSIGNAL);
        ::close(fd);
    }
}
