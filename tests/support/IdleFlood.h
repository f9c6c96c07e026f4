// A flood of idle connections, as a local program that wants to lock others
// out would hold them: each re-opened as soon as the server closes it, on a
// thread of its own, until destroyed or its time bound is reached.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::test {

class IdleFlood {
public:
    IdleFlood(uint16_t port, int connections, std::chrono::seconds bound)
        : thread_([=, this] { run(port, connections, std::chrono::steady_clock::now() + bound); }) {
    }
    ~IdleFlood() {
        stop_ = true;
        thread_.join();
    }
    int reopened() const { return reopened_; }

private:
    static int connectTo(uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Non-blocking: the connect completes (or fails) while the flood goes on.
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    void run(uint16_t port, int connections, std::chrono::steady_clock::time_point deadline) {
        std::vector<int> fds;
        fds.reserve(static_cast<size_t>(connections));
        for (int i = 0; i < connections; ++i)
            fds.push_back(connectTo(port));
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            for (int& fd : fds) {
                char bytes[256];
                const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINPROGRESS)) {
                    ::close(fd);
                    fd = connectTo(port);
                    ++reopened_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const int fd : fds)
            ::close(fd);
    }

    std::atomic<bool> stop_ = false;
    std::atomic<int> reopened_ = 0;
    std::thread thread_;
};

} // namespace kx::test
