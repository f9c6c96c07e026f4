// The heads of cameras' RTSP answers: status, fields by name without case,
// a length that is no number, and the parameters of Session and Transport.
#include "station/video/RtspResponse.h"

#include <gtest/gtest.h>

namespace kx::station::video {
namespace {

TEST(RtspResponseTest, ReadsStatusFieldsAndTheirParameters) {
    // The challenge comes twice, under names that differ only in case, because a camera may offer
    // Basic and Digest side by side; both must be kept.
    const auto response = parseRtspResponse(
        "RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nwww-authenticate: Basic realm=\"x\"\r\n"
        "WWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n"
        "Session:  ab12;timeout=60 \r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 401);
    EXPECT_EQ(response->reason, "Unauthorized");
    EXPECT_EQ(response->header("cseq"), "2");
    EXPECT_EQ(response->allHeaders("WWW-Authenticate").size(), 2u);
    // Blanks around the value are cut, but its parameters stay in it until headerParameter picks
    // one out.
    EXPECT_EQ(response->header("Session"), "ab12;timeout=60");
    EXPECT_EQ(headerParameter(response->header("Session"), "timeout"), "60");
    EXPECT_EQ(headerParameter(response->header("Transport"), "interleaved"), "2-3");
    EXPECT_FALSE(headerParameter(response->header("Transport"), "ttl"));
    // No Content-Length means a body of 0 bytes, which is different from the empty result for a
    // length that cannot be read.
    EXPECT_EQ(response->contentLength(), 0u);
}

TEST(RtspResponseTest, RefusesWhatIsNoRtspAnswer) {
    // Refused are an empty head, another protocol, a status that is not all digits and a status
    // line without a status.
    for (const char* head :
         {"", "HTTP/1.1 200 OK\r\n\r\n", "RTSP/1.0 2x0 OK\r\n\r\n", "RTSP/1.0\r\n\r\n"})
        EXPECT_FALSE(parseRtspResponse(head)) << head;
    // The head itself parses here; only the length is refused, for a sign, a trailing letter or a
    // number too big to hold.
    for (const char* length : {"-1", "12x", "99999999999999999999999"})
        EXPECT_FALSE(parseRtspResponse(std::string("RTSP/1.0 200 OK\r\nContent-Length: ") + length +
                                       "\r\n\r\n")
                         ->contentLength())
            << length;
}

} // namespace
} // namespace kx::station::video
