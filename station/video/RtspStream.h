// One camera stream through the station's own RTSP client, on the station's
// loop: DESCRIBE, SETUP and PLAY over one TCP connection, the RTP coming
// back interleaved on it, read in large blocks, H.264 unpacked and written
// as fragmented MP4 one picture at a time. No thread, jitter buffer or
// GStreamer element per stream: over TCP nothing comes out of order, and
// the pictures are handed on as they arrive. A camera that sends JPEG is
// handed to a StreamPipeline (rtspsrc) instead, which plays it as before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "station/video/PipelineWorker.h"
#include "station/video/StreamPipeline.h"

namespace kx::station::video {

// Belongs to the loop's thread; the io_context and the worker outlive it. No
// callback runs after destruction, nor from inside the constructor; the
// destructor may be called from a callback.
class RtspStream {
public:
    RtspStream(boost::asio::io_context& io, PipelineWorker& worker, const StreamTarget& target,
               StreamCallbacks callbacks);
    ~RtspStream();
    RtspStream(const RtspStream&) = delete;
    RtspStream& operator=(const RtspStream&) = delete;

    // The parts the stream passes through once it plays ("rtsp-client",
    // "h264-depacketiser", "fmp4-fragmenter"), or the GStreamer elements of
    // a JPEG camera's pipeline; empty before.
    std::vector<std::string> elements() const;

    struct Session; // shared with the socket's and timers' handlers

private:
    std::shared_ptr<Session> session_;
};

} // namespace kx::station::video
