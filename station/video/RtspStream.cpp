// The client's states: connect, DESCRIBE (again with a login when the camera
// asks for one), SETUP of the video track over TCP, PLAY, then the
// interleaved stream, with a keep-alive request while the camera's session
// would time out. Every answer waits at most kAnswerTimeout; what a camera
// sends is bounded before it is buffered.
#include "station/video/RtspStream.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <gst/rtsp/gstrtspurl.h>
#include <gst/sdp/gstsdpmessage.h>

#include "station/video/Fmp4.h"
#include "station/video/H264Depacketiser.h"
#include "station/video/H264Sps.h"
#include "station/video/RtspLogin.h"
#include "station/video/RtspResponse.h"

namespace kx::station::video {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr std::chrono::seconds kAnswerTimeout{3};
// An answer's head and body; an interleaved frame is at most 4 + 65535 bytes.
constexpr size_t kMaxHeadBytes = size_t{16} * 1024;
constexpr size_t kMaxBodyBytes = size_t{64} * 1024;
// Read in blocks this large: a read takes whatever of the stream has come.
constexpr size_t kReadBytes = size_t{64} * 1024;
constexpr size_t kBufferBytes = 4 * kReadBytes;
// A camera's session times out after 60 s unless it says otherwise.
constexpr int kDefaultSessionTimeoutSeconds = 60;
// A 25 fps picture until two pictures show the stream's own rate.
constexpr uint32_t kDefaultDuration = kFmp4Timescale / 25;
constexpr const char* kUserAgent = "vidframe-station";

// What goes into a request line or field must not end it.
bool safeInRequest(std::string_view text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x21 || c == 0x7f;
    });
}

bool startsWithRtsp(std::string_view url) {
    return url.size() > 7 && g_ascii_strncasecmp(url.data(), "rtsp://", 7) == 0;
}

// A control attribute against the base of the session description, as
// RTSP clients do: absolute stays, "*" is the base itself, anything else is
// appended after a slash.
std::string resolveControl(const std::string& base, std::string_view control) {
    if (control.empty() || control == "*")
        return base;
    if (startsWithRtsp(control))
        return std::string(control);
    return base + (base.empty() || base.back() == '/' ? "" : "/") + std::string(control);
}

struct VideoTrack {
    std::string encoding; // "H264", "JPEG", ...
    std::string control;
    std::string sessionControl;
    std::string parameterSets; // sprop-parameter-sets
};

// The first video track of a session description; null without one.
std::optional<VideoTrack> videoTrack(std::string_view sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    std::optional<VideoTrack> track;
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()),
                                     static_cast<guint>(sdp.size()), message) == GST_SDP_OK) {
        for (guint i = 0; i < gst_sdp_message_medias_len(message) && !track; ++i) {
            const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
            const char* kind = gst_sdp_media_get_media(media);
            const char* format = gst_sdp_media_get_format(media, 0);
            if (kind == nullptr || std::strcmp(kind, "video") != 0 || format == nullptr)
                continue;
            VideoTrack found;
            const std::string payloadType = format;
            for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
                const std::string_view key = attribute->key != nullptr ? attribute->key : "";
                const std::string_view value = attribute->value != nullptr ? attribute->value : "";
                if (key == "control")
                    found.control = value;
                if ((key != "rtpmap" && key != "fmtp") ||
                    value.substr(0, payloadType.size() + 1) != payloadType + " ")
                    continue;
                const std::string_view rest = value.substr(payloadType.size() + 1);
                if (key == "rtpmap")
                    found.encoding = rest.substr(0, rest.find('/'));
                else if (const auto sets = headerParameter(rest, "sprop-parameter-sets"))
                    found.parameterSets = *sets;
            }
            // Payload type 26 is JPEG without a map (RFC 3551).
            if (found.encoding.empty() && payloadType == "26")
                found.encoding = "JPEG";
            for (char& c : found.encoding)
                c = g_ascii_toupper(c);
            const char* sessionControl = gst_sdp_message_get_attribute_val(message, "control");
            found.sessionControl = sessionControl != nullptr ? sessionControl : "";
            track = std::move(found);
        }
    }
    gst_sdp_message_free(message);
    return track;
}

// sprop-parameter-sets: the NAL units, base64 each, comma-separated.
std::vector<std::string> parameterSets(std::string_view text) {
    std::vector<std::string> units;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string encoded(text.substr(0, comma));
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        gsize size = 0;
        guchar* decoded = g_base64_decode(encoded.c_str(), &size);
        if (size > 0)
            units.emplace_back(reinterpret_cast<const char*>(decoded), size);
        g_free(decoded);
    }
    return units;
}

} // namespace

struct RtspStream::Session : std::enable_shared_from_this<Session> {
    using Answer = std::function<void(const RtspResponse& response, std::string_view body)>;

    asio::io_context& io;
    PipelineWorker& worker; // not owned; outlives this
    const StreamTarget target;
    const StreamCallbacks callbacks;
    tcp::socket socket;
    asio::steady_timer answerTimer;
    asio::steady_timer keepAliveTimer;
    std::vector<char> in = std::vector<char>(kBufferBytes);
    size_t inBegin = 0;
    size_t inEnd = 0;
    bool reading = false;
    size_t writing = 0; // requests not yet written whole
    unsigned cseq = 0;
    std::optional<RtspLogin> login;
    Answer answer;          // awaited answer; empty when none is
    bool closed = false;    // this client is done: failed, handed to rtspsrc or closed
    bool ownerGone = false; // no callback runs any more
    bool playing = false;
    std::string contentBase;
    std::string sessionId;
    std::chrono::seconds keepAlive{kDefaultSessionTimeoutSeconds / 2};
    uint8_t rtpChannel = 0;
    std::unique_ptr<StreamPipeline> jpeg; // a JPEG camera's pipeline

    H264Depacketiser depacketiser{[this](const AccessUnit& unit) { onAccessUnit(unit); }};
    std::vector<MediaChunk> ready; // chunks of the block read last, to hand on
    std::string avcConfig;         // of the init segment sent last
    uint64_t firstTime = 0;
    uint64_t lastTime = 0;
    bool timed = false;
    uint32_t duration = kDefaultDuration;
    uint32_t shortestGap = 0; // between two pictures, in kFmp4Timescale units; 0: none yet
    uint32_t sequence = 0;

    Session(asio::io_context& context, PipelineWorker& w, StreamTarget t, StreamCallbacks c)
        : io(context), worker(w), target(std::move(t)), callbacks(std::move(c)), socket(context),
          answerTimer(context), keepAliveTimer(context) {}

    void start() {
        GstRTSPUrl* url = nullptr;
        if (gst_rtsp_url_parse(target.url.c_str(), &url) != GST_RTSP_OK || url == nullptr)
            return fail("no RTSP URL");
        boost::system::error_code error;
        const auto address = asio::ip::make_address(url->host != nullptr ? url->host : "", error);
        guint16 port = 554;
        gst_rtsp_url_get_port(url, &port);
        gst_rtsp_url_free(url);
        if (error)
            return fail("the camera's address is no IP address");
        armAnswerTimer();
        socket.async_connect(tcp::endpoint(address, port),
                             [self = shared_from_this()](const boost::system::error_code& e) {
                                 if (self->closed)
                                     return;
                                 if (e)
                                     return self->fail("cannot connect: " + e.message());
                                 boost::system::error_code ignored;
                                 self->socket.set_option(tcp::no_delay(true), ignored);
                                 self->describe();
                             });
    }

    void describe() {
        request("DESCRIBE", target.url, "Accept: application/sdp\r\n",
                [this](const RtspResponse& response, std::string_view body) {
                    std::string base(response.header("Content-Base"));
                    if (base.empty())
                        base = response.header("Content-Location");
                    contentBase = base.empty() ? target.url : base;
                    const auto track = videoTrack(body);
                    if (!track)
                        return fail("the camera describes no video");
                    if (track->encoding == "JPEG")
                        return playJpeg();
                    if (track->encoding != "H264")
                        return fail(
                            "the camera sends " +
                            (track->encoding.empty() ? std::string("no codec") : track->encoding) +
                            ", not H264 or JPEG");
                    for (const std::string& unit : parameterSets(track->parameterSets))
                        depacketiser.addParameterSet(unit);
                    setup(resolveControl(contentBase, track->control),
                          resolveControl(contentBase, track->sessionControl));
                });
    }

    void setup(const std::string& trackUrl, const std::string& playUrl) {
        request("SETUP", trackUrl, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n",
                [this, playUrl](const RtspResponse& response, std::string_view) {
                    const std::string_view session = response.header("Session");
                    sessionId = session.substr(0, session.find(';'));
                    if (!safeInRequest(sessionId))
                        return fail("the camera gives no session");
                    if (const auto timeout = headerParameter(session, "timeout")) {
                        const int seconds = std::atoi(std::string(*timeout).c_str());
                        if (seconds > 1)
                            keepAlive = std::chrono::seconds(std::max(1, seconds / 2));
                    }
                    if (const auto channels =
                            headerParameter(response.header("Transport"), "interleaved"))
                        rtpChannel =
                            static_cast<uint8_t>(std::atoi(std::string(*channels).c_str()));
                    play(playUrl);
                });
    }

    void play(const std::string& playUrl) {
        request("PLAY", playUrl, "Session: " + sessionId + "\r\n",
                [this, playUrl](const RtspResponse&, std::string_view) {
                    playing = true;
                    scheduleKeepAlive(playUrl);
                });
    }

    // The camera's session is kept while the stream plays; the answers come
    // back between the interleaved frames and are let go.
    void scheduleKeepAlive(const std::string& url) {
        keepAliveTimer.expires_after(keepAlive);
        keepAliveTimer.async_wait(
            [self = shared_from_this(), url](const boost::system::error_code& e) {
                if (e || self->closed)
                    return;
                if (self->writing == 0)
                    self->send("OPTIONS", url, "Session: " + self->sessionId + "\r\n");
                self->scheduleKeepAlive(url);
            });
    }

    // The camera names its stream JPEG: played by rtspsrc as before; this
    // client is done.
    void playJpeg() {
        closed = true;
        answer = nullptr;
        boost::system::error_code ignored;
        socket.close(ignored);
        answerTimer.cancel();
        jpeg = std::make_unique<StreamPipeline>(io, worker, target, callbacks);
    }

    // Sends a request and waits for its answer: onOk with a 200, a second
    // try with the login after a 401, and a failure for anything else.
    void request(const char* method, const std::string& url, const std::string& fields,
                 std::function<void(const RtspResponse&, std::string_view)> onOk,
                 bool withNewLogin = false) {
        if (!safeInRequest(url))
            return fail(std::string("the camera names no usable URL for ") + method);
        send(method, url, fields);
        armAnswerTimer();
        answer = [this, method, url, fields, onOk = std::move(onOk),
                  withNewLogin](const RtspResponse& response, std::string_view body) {
            answerTimer.cancel();
            if (response.status == 401 && !withNewLogin && !target.userName.empty()) {
                login = RtspLogin::fromChallenges(response.allHeaders("WWW-Authenticate"),
                                                  target.userName, target.password);
                if (!login)
                    return fail("the camera asks for a login this station cannot give");
                return request(method, url, fields, onOk, true);
            }
            if (response.status == 401)
                return fail(target.userName.empty() ? "the camera asks for a login"
                                                    : "the camera refused the login");
            if (response.status != 200)
                return fail(std::string("the camera answered ") + method + " with " +
                            std::to_string(response.status) + " " + response.reason);
            onOk(response, body);
        };
        readMore();
    }

    void send(const char* method, const std::string& url, const std::string& fields) {
        auto text = std::make_shared<std::string>(
            std::string(method) + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) +
            "\r\nUser-Agent: " + kUserAgent + "\r\n" + fields);
        if (login)
            *text += "Authorization: " + login->authorization(method, url) + "\r\n";
        *text += "\r\n";
        ++writing;
        asio::async_write(
            socket, asio::buffer(*text),
            [self = shared_from_this(), text](const boost::system::error_code& e, size_t) {
                --self->writing;
                if (e && !self->closed)
                    self->fail("cannot send to the camera: " + e.message());
            });
    }

    void armAnswerTimer() {
        answerTimer.expires_after(kAnswerTimeout);
        answerTimer.async_wait([self = shared_from_this()](const boost::system::error_code& e) {
            if (!e && !self->closed)
                self->fail("the camera did not answer in time");
        });
    }

    void readMore() {
        if (reading || closed)
            return;
        if (inBegin > 0) {
            std::memmove(in.data(), in.data() + inBegin, inEnd - inBegin);
            inEnd -= inBegin;
            inBegin = 0;
        }
        reading = true;
        socket.async_read_some(
            asio::buffer(in.data() + inEnd, std::min(kReadBytes, in.size() - inEnd)),
            [self = shared_from_this()](const boost::system::error_code& e, size_t n) {
                self->reading = false;
                if (self->closed)
                    return;
                if (e)
                    return self->fail(e == asio::error::eof ? "the camera closed the stream"
                                                            : "cannot read: " + e.message());
                self->inEnd += n;
                self->consume();
            });
    }

    // Everything whole in the buffer: interleaved frames and answers. The
    // pictures found are handed on after, as a callback may close the stream.
    void consume() {
        while (!closed && inBegin < inEnd) {
            const std::string_view data(in.data() + inBegin, inEnd - inBegin);
            if (data[0] == '$') {
                if (data.size() < 4)
                    break;
                const size_t length =
                    size_t{static_cast<uint8_t>(data[2])} << 8 | static_cast<uint8_t>(data[3]);
                if (data.size() < 4 + length)
                    break;
                if (playing && static_cast<uint8_t>(data[1]) == rtpChannel &&
                    !depacketiser.push(data.substr(4, length)))
                    return fail("the camera sends no RTP");
                inBegin += 4 + length;
                continue;
            }
            const size_t headEnd = data.find("\r\n\r\n");
            if (headEnd == std::string_view::npos) {
                if (data.size() > kMaxHeadBytes)
                    return fail("the camera's answer is too long");
                break;
            }
            const auto response = parseRtspResponse(data.substr(0, headEnd + 4));
            if (!response)
                return fail("the camera does not speak RTSP");
            const auto bodyBytes = response->contentLength();
            if (!bodyBytes || *bodyBytes > kMaxBodyBytes)
                return fail("the camera's answer is too long");
            if (data.size() < headEnd + 4 + *bodyBytes)
                break; // the buffer holds a whole answer once compacted
            const std::string body(data.substr(headEnd + 4, *bodyBytes));
            inBegin += headEnd + 4 + *bodyBytes;
            // Answers without a request waiting (keep-alives) are let go.
            if (answer) {
                const Answer handler = std::move(answer);
                answer = nullptr;
                handler(*response, body);
            }
        }
        deliver();
    }

    void deliver() {
        std::vector<MediaChunk> chunks;
        chunks.swap(ready);
        const auto self = shared_from_this(); // a callback may let go of the stream
        for (MediaChunk& chunk : chunks) {
            if (closed)
                return;
            callbacks.media(std::move(chunk));
        }
        if (!closed && (playing || answer))
            readMore();
    }

    // One picture: the init segment first when the stream's configuration is
    // new (from a key frame on, as a newcomer needs), then its fragment.
    void onAccessUnit(const AccessUnit& unit) {
        const std::string config = depacketiser.avcConfig();
        if (avcConfig.empty() || config != avcConfig) {
            const auto codec = avcCodecString(config);
            if (!codec || !unit.keyFrame)
                return;
            const PictureSize size = h264PictureSize(depacketiser.sps()).value_or(PictureSize{});
            ready.push_back({MediaChunk::Kind::Init, true,
                             std::make_shared<const std::string>(
                                 fmp4InitSegment(config, size.width, size.height)),
                             *codec, 0});
            avcConfig = config;
        }
        if (!timed) {
            timed = true;
            firstTime = unit.rtpTime;
        } else if (unit.rtpTime > lastTime &&
                   unit.rtpTime - lastTime < uint64_t{10} * kFmp4Timescale) {
            // A picture lasts the shortest gap seen between two: where a
            // camera drops pictures, the timeline gets a gap, never pictures
            // that overlap.
            const auto gap = static_cast<uint32_t>(unit.rtpTime - lastTime);
            duration = shortestGap == 0 ? gap : std::min(shortestGap, gap);
            shortestGap = duration;
        }
        lastTime = unit.rtpTime;
        const uint64_t decodeTime = unit.rtpTime >= firstTime ? unit.rtpTime - firstTime : 0;
        ready.push_back({MediaChunk::Kind::Fragment,
                         unit.keyFrame,
                         std::make_shared<const std::string>(fmp4Fragment(
                             ++sequence, decodeTime, duration, unit.keyFrame, unit.bytes)),
                         {},
                         static_cast<double>(decodeTime) / kFmp4Timescale});
    }

    void fail(std::string why) {
        if (closed)
            return;
        stop();
        asio::post(io, [self = shared_from_this(), why = std::move(why)] {
            if (!self->ownerGone)
                self->callbacks.failed(why);
        });
    }

    // The camera is told the stream ends, as far as the socket takes it at
    // once; the connection closes either way.
    void stop() {
        closed = true;
        answer = nullptr;
        answerTimer.cancel();
        keepAliveTimer.cancel();
        jpeg.reset();
        if (playing && writing == 0 && socket.is_open()) {
            std::string teardown = "TEARDOWN " + contentBase +
                                   " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) +
                                   "\r\nSession: " + sessionId + "\r\n";
            if (login)
                teardown +=
                    "Authorization: " + login->authorization("TEARDOWN", contentBase) + "\r\n";
            teardown += "\r\n";
            boost::system::error_code ignored;
            socket.non_blocking(true, ignored);
            socket.write_some(asio::buffer(teardown), ignored);
        }
        boost::system::error_code ignored;
        socket.close(ignored);
    }
};

RtspStream::RtspStream(boost::asio::io_context& io, PipelineWorker& worker,
                       const StreamTarget& target, StreamCallbacks callbacks)
    : session_(std::make_shared<Session>(io, worker, target, std::move(callbacks))) {
    gst_init(nullptr, nullptr);
    // Started from the loop, so that not even a failure calls back from here.
    asio::post(io, [session = session_] {
        if (!session->closed)
            session->start();
    });
}

RtspStream::~RtspStream() {
    session_->ownerGone = true;
    try {
        session_->stop();
    } catch (...) {
        // A destructor raises nothing: a TEARDOWN that could not be made is
        // left unsent, and the camera ends the session by its timeout.
    }
}

std::vector<std::string> RtspStream::elements() const {
    if (session_->jpeg)
        return session_->jpeg->elements();
    if (session_->playing)
        return {"rtsp-client", "h264-depacketiser", "fmp4-fragmenter"};
    return {};
}

} // namespace kx::station::video
