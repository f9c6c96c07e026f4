// A JPEG camera's stream played through GStreamer, without decoding it:
// rtspsrc ! rtpjpegdepay, the pictures as they come (H.264 cameras go
// through the station's own client, RtspStream). GStreamer's threads
// hand every result to the station's loop; the callbacks run there only.
// Every state change happens on the worker's thread of this pipeline.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "station/video/MediaChunk.h"
#include "station/video/PipelineWorker.h"

namespace kx::station::video {

struct StreamTarget {
    std::string url; // carries no login
    std::string userName;
    std::string password; // a secret: goes to rtspsrc only
};

struct StreamCallbacks {
    // The stream's init segment, then its pictures, in order.
    std::function<void(MediaChunk chunk)> media;
    // The stream ended or failed; it is stopped and sends nothing more.
    std::function<void(const std::string& why)> failed;
};

// Belongs to the loop's thread; the io_context and the worker outlive it. No
// callback runs after destruction, nor from inside the constructor.
class StreamPipeline {
public:
    StreamPipeline(boost::asio::io_context& io, PipelineWorker& worker, const StreamTarget& target,
                   StreamCallbacks callbacks);
    // Hands the pipeline to its worker thread to stop; never waits for it.
    // May be called from a callback.
    ~StreamPipeline();
    StreamPipeline(const StreamPipeline&) = delete;
    StreamPipeline& operator=(const StreamPipeline&) = delete;

    // The factory names of the pipeline's elements once the camera's stream
    // is linked ("rtspsrc", ...); empty before.
    std::vector<std::string> elements() const;

    struct Shared; // what GStreamer's threads and the loop share

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<PipelineWorker::Lease> lease_;
};

} // namespace kx::station::video
