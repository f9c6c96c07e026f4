// The station's own RTSP client against a camera scripted byte by byte: the
// login asked for by a 401, the track's URL from Content-Base, the
// interleaved channel the camera picks, PLAY without a range (the simulated
// cameras' server aborts on one while other clients start), RTCP and the
// answers to keep-alives between the pictures, all of one connection.
#include "station/video/RtspStream.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "net/LoopTestSupport.h"

namespace kx::station::video {
namespace {

using namespace std::chrono_literals;

// A baseline 1280x720 stream's parameter sets, as the session description
// gives them.
constexpr const char* kParameterSets = "Z0LAH9kAUAW7AWoCAgKAAAADAIAAAB5HjBkk,aMuDyyA=";

// RTSP's framing for packets inside the TCP connection: a dollar sign, the channel, then the
// length in two bytes, high byte first. A 28-byte packet on channel 5 begins 24 05 00 1c. The
// length field limits a packet to 65535 bytes.
std::string interleaved(uint8_t channel, const std::string& packet) {
    return std::string{'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                       static_cast<char>(packet.size() & 0xff)} +
           packet;
}

// Builds an RTP packet with the fixed 12-byte header: version 2, payload type 96 (0x60, or 0xe0
// with the marker bit), sequence number, timestamp and source. The type has to match the rtpmap
// line of the session description in serve().
std::string rtp(uint16_t sequence, uint32_t timestamp, bool marker, const std::string& payload) {
    std::string packet = {'\x80', static_cast<char>(marker ? 0xe0 : 0x60),
                          static_cast<char>(sequence >> 8), static_cast<char>(sequence & 0xff)};
    // High byte first: 3600 is 0x0e10 and goes out as 00 00 0e 10.
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<char>(timestamp >> shift & 0xff));
    // The source number 1. The length is given because the literal starts with a zero byte and
    // would otherwise make an empty string.
    return packet + std::string("\0\0\0\1", 4) + payload;
}

// Serves one connection on a thread: the handshake, then a picture every
// 40 ms on channel 4 (a key frame every 25) for at most 3 s, answering what
// else comes.
class ScriptedCamera {
public:
    // Listens before the thread starts, so a client may connect to url() as soon as the
    // constructor returns, even if serve() has not reached accept yet.
    ScriptedCamera() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
        socklen_t size = sizeof where;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&where), size), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Sets the flag that the waits in serve() look at, then joins before closing the socket the
    // thread may still poll.
    ~ScriptedCamera() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/live/1"; }
    std::vector<std::string> requests() const {
        // The serving thread may be adding a request at the same time, so the caller gets a copy
        // made under the lock.
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Answers by position in the script, not by method: the first request gets the 401, the second
    // the description, the third the transport, the fourth the go-ahead for the pictures. A client
    // that sent one request more during the handshake would get answers meant for another.
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        // Polls in steps of 20 ms, so a test that never connects can still end the thread.
        while (!stop_ && ::poll(&p, 1, 20) == 0) {
        }
        if (stop_)
            return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        std::string in;
        // Cuts one request off the bytes received, up to its blank line, and keeps the rest for
        // the next call, since one recv may bring part of a request or more than one. Requests are
        // taken to have no body. Returns an empty string on a timeout, a stop or a closed
        // connection.
        const auto nextRequest = [&](int waitMs) -> std::string {
            // Counts 5 ms a pass however short the poll was, so the wait is a bound: 40 ms means
            // nine passes, about 45 ms at most.
            for (int waited = 0; waited <= waitMs && !stop_; waited += 5) {
                const size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos) {
                    std::string request = in.substr(0, end + 4);
                    in.erase(0, end + 4);
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                    return request;
                }
                pollfd r{fd, POLLIN, 0};
                if (::poll(&r, 1, 5) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        return {};
                    in.append(buffer, static_cast<size_t>(n));
                }
            }
            return {};
        };
        // Needs a CSeq header in the request: skips its six characters and takes the rest of the
        // line, so "CSeq: 3" gives "3".
        const auto cseq = [](const std::string& request) {
            const size_t at = request.find("CSeq: ");
            return request.substr(at + 6, request.find("\r\n", at) - at - 6);
        };
        // Puts the request's CSeq right after the status line, since the client matches answers to
        // requests by it. `rest` therefore needs a line end after its status, as in "200
        // OK\r\nSession: s1".
        const auto answer = [&](const std::string& request, const std::string& rest) {
            const std::string text = "RTSP/1.0 " + rest.substr(0, rest.find("\r\n")) +
                                     "\r\nCSeq: " + cseq(request) + rest.substr(rest.find("\r\n"));
            ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        };
        // Differs from url() on purpose: a client that built later requests from the URL it was
        // given, not from Content-Base, would fail the test's checks on SETUP and PLAY.
        const std::string base = url() + "?x=1/";
        const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n"
                                "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
                                std::string(kParameterSets) + "\r\na=control:track7\r\n";
        std::string request = nextRequest(2000);
        // Offers Basic before Digest; the test expects the client to choose Digest all the same.
        answer(request, "401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                        "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n0\"\r\n\r\n");
        request = nextRequest(2000);
        answer(request, "200 OK\r\nContent-Base: " + base +
                            "\r\nContent-Type: application/sdp\r\nContent-Length: " +
                            std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
        request = nextRequest(2000);
        // The short timeout brings a keep-alive while pictures still flow. Channels 4 and 5 catch
        // a client that takes 0 and 1 for granted.
        answer(request, "200 OK\r\nSession: s1;timeout=2\r\n"
                        "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n\r\n");
        request = nextRequest(2000);
        answer(request, "200 OK\r\nSession: s1\r\n\r\n");
        for (uint16_t picture = 0; picture < 75 && !stop_; ++picture) {
            // The clock runs at 90000 a second, so 25 pictures a second are 3600 ticks apart.
            const auto timestamp = static_cast<uint32_t>(picture * 3600);
            std::string bytes = interleaved(5, std::string(28, '\x80')); // an RTCP report
            if (picture % 25 == 0) {
                // A key frame comes in two packets with the same timestamp, and only the second
                // has the marker, so the client has to join them into one picture.
                bytes += interleaved(4, rtp(static_cast<uint16_t>(2 * picture), timestamp, false,
                                            std::string("\x7c\x85\x88", 3)));
                bytes += interleaved(4, rtp(static_cast<uint16_t>(2 * picture + 1), timestamp, true,
                                            std::string("\x7c\x45\x84", 3)));
            } else {
                bytes += interleaved(4, rtp(static_cast<uint16_t>(2 * picture), timestamp, true,
                                            std::string("\x41\x9a", 2)));
                // Uses up the second sequence number, so each picture takes two and none is
                // missing: picture 1 has 2 and 3. The client must not take it for a picture.
                bytes += interleaved(4, rtp(static_cast<uint16_t>(2 * picture + 1), timestamp, true,
                                            "")); // an empty packet
            }
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            // This wait also sets the pace of the pictures; a request that arrives ends it early.
            if (const std::string keepAlive = nextRequest(40); !keepAlive.empty())
                answer(keepAlive, "200 OK\r\nSession: s1\r\n\r\n");
        }
        ::close(fd);
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    // Mutable so that requests() can lock it while const.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

TEST(RtspStreamTest, PlaysAScriptedCameraThroughLoginKeepAlivesAndInterleavedNoise) {
    ScriptedCamera camera;
    boost::asio::io_context io;
    PipelineWorker worker(4);
    std::vector<MediaChunk> chunks;
    std::string failure;
    RtspStream stream(io, worker, {camera.url(), "viewer", "secret"},
                      {[&](const MediaChunk& chunk) { chunks.push_back(chunk); },
                       [&](const std::string& why) { failure = why; }});
    // Past the keep-alive after 1 s (half the session's timeout).
    ASSERT_TRUE(test::runUntil(
        io, [&] { return chunks.size() >= 40 || !failure.empty(); }, 5000ms))
        << chunks.size() << " chunks";
    EXPECT_EQ(failure, "") << chunks.size() << " chunks";
    EXPECT_EQ(stream.elements(),
              (std::vector<std::string>{"rtsp-client", "h264-depacketiser", "fmp4-fragmenter"}));
    ASSERT_EQ(chunks.front().kind, MediaChunk::Kind::Init);
    EXPECT_EQ(chunks.front().codec, "avc1.42c01f");
    EXPECT_TRUE(chunks.at(1).keyFrame);
    // The second picture: 3600 ticks at 90000 a second are 0.04 s.
    EXPECT_EQ(chunks.at(2).elapsed, 0.04);

    const std::vector<std::string> requests = camera.requests();
    // Two requests around the login, SETUP, PLAY and one keep-alive; the lines below index as far
    // as the fifth.
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(requests[1].rfind("DESCRIBE " + camera.url() + " RTSP/1.0\r\n", 0), 0u);
    // Stops at the opening quote of the response, as its hash is not worked out here.
    EXPECT_NE(requests[1].find("Authorization: Digest username=\"viewer\", realm=\"cam\", "
                               "nonce=\"n0\", uri=\"" +
                               camera.url() + "\", response=\""),
              std::string::npos)
        << requests[1];
    // The relative "track7" of the description, resolved against Content-Base.
    EXPECT_EQ(requests[2].rfind("SETUP " + camera.url() + "?x=1/track7 RTSP/1.0\r\n", 0), 0u)
        << requests[2];
    // PLAY addresses the whole session at the base URL, not the single track.
    EXPECT_EQ(requests[3].rfind("PLAY " + camera.url() + "?x=1/ RTSP/1.0\r\n", 0), 0u);
    EXPECT_NE(requests[3].find("Session: s1\r\n"), std::string::npos);
    EXPECT_EQ(requests[3].find("Range"), std::string::npos);
    EXPECT_EQ(requests[4].rfind("OPTIONS ", 0), 0u) << requests[4];
    // The session id is what ties the keep-alive to the stream it keeps open.
    EXPECT_NE(requests[4].find("Session: s1\r\n"), std::string::npos);
    for (const std::string& request : requests)
        EXPECT_EQ(request.find("secret"), std::string::npos) << request;
}

} // namespace
} // namespace kx::station::video
