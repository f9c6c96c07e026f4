// One camera stream played through GStreamer: rtspsrc, decodebin (whatever
// the installed plug-ins decode), scaled to the wall's picture size and
// encoded as JPEG for the wall page. GStreamer's threads hand every result to
// the station's loop; the callbacks run there only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

namespace kx::station::video {

struct StreamTarget {
    std::string url; // carries no login
    std::string userName;
    std::string password; // a secret: goes to rtspsrc only
};

struct StreamCallbacks {
    // A picture as JPEG; elapsed: seconds of stream since its first picture.
    std::function<void(std::shared_ptr<const std::string> jpeg, double elapsed)> picture;
    // The stream ended or failed; it is stopped and sends nothing more.
    std::function<void(const std::string& why)> failed;
};

// Width and height of the pictures handed on.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// Belongs to the loop's thread; the io_context outlives it. No callback runs
// after destruction, nor from inside the constructor.
class StreamPipeline {
public:
    StreamPipeline(boost::asio::io_context& io, const StreamTarget& target,
                   StreamCallbacks callbacks);
    // Stops the pipeline (its threads are joined); may be called from a callback.
    ~StreamPipeline();
    StreamPipeline(const StreamPipeline&) = delete;
    StreamPipeline& operator=(const StreamPipeline&) = delete;

    struct Shared; // what GStreamer's threads and the loop share

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace kx::station::video
