// A blocking control-port client on a loopback socket, waits bounded by poll().
#include "control/ControlClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "control/ControlEndpoint.h"
#include "net/LinkLine.h"
#include "net/NetLog.h"

namespace kx::host {
namespace {

int connectTo(const net::HostPort& where) {
    if (!net::isLoopbackHost(where.host))
        throw ControlClientError("the control port listens on loopback only, not " + where.host);
    const std::string host = where.host == "localhost" ? "127.0.0.1" : where.host;
    sockaddr_storage address{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(where.port);
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(where.port);
        size = sizeof *v6;
    } else {
        throw ControlClientError("'" + where.host + "' is not an IP address");
    }
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
        const std::string why = std::strerror(errno);
        if (fd >= 0)
            close(fd);
        throw ControlClientError("cannot connect to " + net::formatHostPort(where) + ": " + why);
    }
    return fd;
}

bool isWireByte(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

} // namespace

ControlClient::ControlClient(const net::HostPort& where, const std::string& token,
                             std::chrono::milliseconds timeout)
    : fd_(connectTo(where)), timeout_(timeout) {
    sendLine(net::composeLinkOpen({kControlEndpoint, token, "", ""}));
    net::LinkLine answer;
    try {
        answer = net::parseLinkLine(readLine());
    } catch (const CmdParseError& error) {
        throw ControlClientError(std::string("unexpected answer to @open: ") + error.what());
    }
    if (answer.kind == net::LinkLine::Kind::Error)
        throw ControlClientError("the control port refused: " + net::escapeForLog(answer.why));
    if (answer.kind != net::LinkLine::Kind::Ok)
        throw ControlClientError("the control port answered @open with something else");
}

ControlClient::~ControlClient() {
    if (fd_ >= 0)
        close(fd_);
}

std::string ControlClient::whyUnsendable(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (!isWireByte(line[i]))
            return "byte " + std::to_string(i + 1) +
                   " of the line is not printable ASCII; inside a text write it as \\xHH";
    return {};
}

ControlAnswer ControlClient::command(std::string_view line) {
    if (const std::string why = whyUnsendable(line); !why.empty())
        throw ControlClientError(why);
    sendLine(line);
    ControlAnswer answer;
    for (;;) {
        const std::string reply = readLine();
        net::LinkLine link;
        try {
            link = net::parseLinkLine(reply);
        } catch (const CmdParseError& error) {
            throw ControlClientError(std::string("unexpected answer: ") + error.what());
        }
        switch (link.kind) {
        case net::LinkLine::Kind::Warn:
            answer.warnings.push_back(std::move(link.why));
            break;
        case net::LinkLine::Kind::Ok:
            answer.ok = true;
            return answer;
        case net::LinkLine::Kind::Error:
            answer.error = std::move(link.why);
            return answer;
        case net::LinkLine::Kind::Open:
        case net::LinkLine::Kind::Ping:
        case net::LinkLine::Kind::Pong:
            throw ControlClientError("unexpected " + net::commandWordForLog(reply) +
                                     " from the control port");
        }
    }
}

std::vector<std::pair<NameKind, std::string>> ControlClient::names() {
    sendLine(kNamesRequest);
    std::vector<std::pair<NameKind, std::string>> names;
    for (;;) {
        const std::string reply = readLine();
        if (auto name = parseNameLine(reply)) {
            names.push_back(std::move(*name));
            continue;
        }
        if (reply == net::composeLinkOk())
            return names;
        throw ControlClientError("unexpected answer to " + std::string(kNamesRequest) + ": " +
                                 net::commandWordForLog(reply));
    }
}

void ControlClient::sendLine(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ControlClientError(std::string("connection lost: ") + std::strerror(errno));
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

std::string ControlClient::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    for (;;) {
        std::string_view line;
        switch (reader_.next(&line)) {
        case net::LineReader::Status::Line:
            return std::string(line);
        case net::LineReader::Status::Error:
            throw ControlClientError("the control port sent a bad line: " + reader_.error());
        case net::LineReader::Status::NeedMore:
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watch{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) == 0)
            throw ControlClientError("no answer within " + std::to_string(timeout_.count()) +
                                     " ms");
        const std::span<char> space = reader_.prepare(4096);
        const ssize_t n = ::recv(fd_, space.data(), space.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ControlClientError("the control port closed the connection");
        reader_.commit(static_cast<size_t>(n));
    }
}

} // namespace kx::host
