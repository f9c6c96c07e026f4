// The GStreamer parts of the station's video in a build without GStreamer:
// the wall, its players and their reports work as ever, and every stream
// fails at once with the reason, as one does where rtspsrc is missing. The
// program refuses --video before it comes to that; a station made in process
// with video options shows why it plays none.
#include <boost/asio/post.hpp>

#include "station/video/PipelineWorker.h"
#include "station/video/RtspStream.h"
#include "station/video/StreamPipeline.h"
#include "station/video/VideoBuild.h"

namespace kx::station::video {

// Never given a pipeline: it has nothing to start nor to wait for.
PipelineWorker::PipelineWorker(size_t maxClosing) : maxClosing_(maxClosing) {}

PipelineWorker::~PipelineWorker() = default;

struct StreamPipeline::Shared {
    bool closed = false; // the owner is gone
};

StreamPipeline::StreamPipeline(boost::asio::io_context& io, PipelineWorker&, const StreamTarget&,
                               StreamCallbacks callbacks)
    : shared_(std::make_shared<Shared>()) {
    boost::asio::post(io, [shared = shared_, failed = std::move(callbacks.failed)] {
        if (!shared->closed)
            failed(kNoVideoInThisBuild);
    });
}

StreamPipeline::~StreamPipeline() { shared_->closed = true; }

std::vector<std::string> StreamPipeline::elements() const { return {}; }

// The client needs GStreamer's RTSP and SDP libraries: every stream goes to
// the pipeline above, which fails.
struct RtspStream::Session {
    Session(boost::asio::io_context& io, PipelineWorker& worker, const StreamTarget& target,
            StreamCallbacks callbacks)
        : pipeline(io, worker, target, std::move(callbacks)) {}
    StreamPipeline pipeline;
};

RtspStream::RtspStream(boost::asio::io_context& io, PipelineWorker& worker,
                       const StreamTarget& target, StreamCallbacks callbacks)
    : session_(std::make_shared<Session>(io, worker, target, std::move(callbacks))) {}

RtspStream::~RtspStream() = default;

std::vector<std::string> RtspStream::elements() const { return {}; }

} // namespace kx::station::video
