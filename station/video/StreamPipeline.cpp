// The pipeline of one stream, and the hand-over from GStreamer's threads to
// the loop: chunks wait in a queue with a flag saying a delivery is already
// posted; a loop that falls far behind loses the queue and the stream goes on
// from its next picture. Errors are posted as they come.
#include "station/video/StreamPipeline.h"

#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include <boost/asio/post.hpp>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace kx::station::video {

namespace {

// After rtspsrc: the pictures as they come, not decoded.
constexpr const char* kJpegChain = "rtpjpegdepay ! appsink name=sink sync=false";

// TCP interleaved: one connection a stream, no UDP ports to open. Each
// request waits at most tcp-timeout for its answer; a TEARDOWN at most
// teardown-timeout. The jitter buffer holds a picture's time (40 ms): over
// TCP nothing comes out of order, but with none at all its pacing stalls a
// stream of a busy station for a second now and then, which the wall then
// skips.
constexpr guint kTransportTcp = 4; // GST_RTSP_LOWER_TRANS_TCP
constexpr guint64 kTcpTimeoutMicroseconds = 3'000'000;
constexpr guint64 kTeardownTimeoutNanoseconds = 500'000'000;
constexpr guint kLatencyMilliseconds = 40;
// What the loop may owe before the queue is given up.
constexpr size_t kMaxQueuedBytes = size_t{8} * 1024 * 1024;

const GstStructure* firstStructure(GstCaps* caps) {
    return caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0)
                                                          : nullptr;
}

std::string capsString(GstCaps* caps, const char* field) {
    const GstStructure* s = firstStructure(caps);
    const char* value = s != nullptr ? gst_structure_get_string(s, field) : nullptr;
    return value != nullptr ? value : "";
}

// A buffer's bytes, readable while it lives; empty for none or one that
// cannot be read.
class MappedBuffer {
public:
    explicit MappedBuffer(GstBuffer* buffer)
        : buffer_(buffer != nullptr && gst_buffer_map(buffer, &map_, GST_MAP_READ) ? buffer
                                                                                   : nullptr) {}
    ~MappedBuffer() {
        if (buffer_ != nullptr)
            gst_buffer_unmap(buffer_, &map_);
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    std::string_view bytes() const {
        return buffer_ != nullptr
                   ? std::string_view(reinterpret_cast<const char*>(map_.data), map_.size)
                   : std::string_view();
    }

private:
    GstMapInfo map_{};
    GstBuffer* buffer_;
};

} // namespace

struct StreamPipeline::Shared {
    boost::asio::io_context& io;
    StreamCallbacks callbacks; // used on the loop's thread only
    std::weak_ptr<Shared> self;
    GstElement* pipeline = nullptr; // until handed to the worker
    bool closed = false;            // loop's thread: the owner is gone

    mutable std::mutex mutex; // guards what follows, written by GStreamer's threads
    std::deque<MediaChunk> queue;
    size_t queuedBytes = 0;
    bool deliveryPosted = false;
    bool failurePosted = false;
    bool linked = false;
    std::vector<std::string> elements;
    // The streaming thread's own (one appsink, one thread).
    GstClockTime firstTime = GST_CLOCK_TIME_NONE;

    explicit Shared(boost::asio::io_context& context, StreamCallbacks c)
        : io(context), callbacks(std::move(c)) {}

    void postFailure(std::string why) {
        {
            std::lock_guard lock(mutex);
            if (failurePosted)
                return;
            failurePosted = true;
        }
        boost::asio::post(io, [weak = self, why = std::move(why)] {
            const auto shared = weak.lock();
            if (shared && !shared->closed)
                shared->callbacks.failed(why);
        });
    }

    // Streaming thread.
    void push(MediaChunk chunk) {
        bool post = false;
        {
            std::lock_guard lock(mutex);
            queuedBytes += chunk.bytes->size();
            queue.push_back(std::move(chunk));
            if (queuedBytes > kMaxQueuedBytes) {
                // Every JPEG picture stands alone: the stream goes on from the next.
                queue.clear();
                queuedBytes = 0;
            }
            post = !deliveryPosted;
            deliveryPosted = true;
        }
        if (post)
            boost::asio::post(io, [weak = self] {
                if (const auto locked = weak.lock())
                    locked->deliver();
            });
    }

    // Loop's thread.
    void deliver() {
        std::deque<MediaChunk> chunks;
        {
            std::lock_guard lock(mutex);
            deliveryPosted = false;
            chunks.swap(queue);
            queuedBytes = 0;
        }
        for (MediaChunk& chunk : chunks) {
            if (closed)
                return;
            callbacks.media(std::move(chunk));
        }
    }

    double elapsedOf(GstClockTime time) {
        if (!GST_CLOCK_TIME_IS_VALID(time))
            return 0;
        if (!GST_CLOCK_TIME_IS_VALID(firstTime))
            firstTime = time;
        return time >= firstTime ? static_cast<double>(time - firstTime) / 1e9 : 0;
    }

    // Streaming thread.
    static GstFlowReturn newSample(GstAppSink* sink, gpointer data) {
        auto* shared = static_cast<Shared*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr)
            return GST_FLOW_EOS;
        if (GstBuffer* buffer = gst_sample_get_buffer(sample); buffer != nullptr) {
            shared->push({MediaChunk::Kind::Jpeg,
                          true,
                          std::make_shared<const std::string>(MappedBuffer(buffer).bytes()),
                          {},
                          shared->elapsedOf(GST_BUFFER_PTS(buffer))});
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Any thread that posts on the bus.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* shared = static_cast<Shared*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            shared->postFailure(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                                (error != nullptr ? error->message : "error"));
            g_clear_error(&error);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            shared->postFailure("end of stream");
        }
        // A handler that drops a message owns it.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static gboolean selectStream(GstElement*, guint, GstCaps* caps, gpointer) {
        // Only the picture; a camera's audio is not played.
        return capsString(caps, "media") == "video" ? TRUE : FALSE;
    }

    // rtspsrc's thread: the camera's video stream is known; its chain follows.
    static void sourcePadAdded(GstElement* source, GstPad* pad, gpointer data) {
        auto* shared = static_cast<Shared*>(data);
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const std::string media = capsString(caps, "media");
        const std::string encoding = capsString(caps, "encoding-name");
        if (caps != nullptr)
            gst_caps_unref(caps);
        if (media != "video")
            return;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->linked)
                return;
            shared->linked = true;
        }
        if (encoding != "JPEG")
            return shared->postFailure("the camera sends " +
                                       (encoding.empty() ? std::string("no codec") : encoding) +
                                       ", not JPEG");
        GError* error = nullptr;
        GstElement* bin = gst_parse_bin_from_description(kJpegChain, TRUE, &error);
        if (bin == nullptr) {
            shared->postFailure(error != nullptr ? error->message
                                                 : "a GStreamer element is missing");
            g_clear_error(&error);
            return;
        }
        g_clear_error(&error);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        GstAppSinkCallbacks sinkCallbacks{};
        sinkCallbacks.new_sample = &Shared::newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &sinkCallbacks, shared, nullptr);
        gst_object_unref(sink);
        GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(source));
        gst_bin_add(GST_BIN(pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
        if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
            shared->postFailure("the camera's stream cannot be linked");
        gst_object_unref(sinkPad);
        std::vector<std::string> names = elementNames(pipeline);
        gst_object_unref(pipeline);
        std::lock_guard lock(shared->mutex);
        shared->elements = std::move(names);
    }

    static std::vector<std::string> elementNames(GstElement* pipeline) {
        std::vector<std::string> names;
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            if (factory != nullptr)
                names.emplace_back(GST_OBJECT_NAME(factory));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        return names;
    }
};

StreamPipeline::StreamPipeline(boost::asio::io_context& io, PipelineWorker& worker,
                               const StreamTarget& target, StreamCallbacks callbacks)
    : shared_(std::make_shared<Shared>(io, std::move(callbacks))) {
    gst_init(nullptr, nullptr);
    Shared& s = *shared_;
    s.self = shared_;
    GstElement* source = gst_element_factory_make("rtspsrc", nullptr);
    if (source == nullptr) {
        s.postFailure("GStreamer's rtspsrc is missing");
        return;
    }
    s.pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(s.pipeline), source);
    g_object_set(source, "location", target.url.c_str(), "protocols", kTransportTcp, "tcp-timeout",
                 kTcpTimeoutMicroseconds, "teardown-timeout", kTeardownTimeoutNanoseconds,
                 "latency", kLatencyMilliseconds, nullptr);
    if (!target.userName.empty())
        g_object_set(source, "user-id", target.userName.c_str(), "user-pw", target.password.c_str(),
                     nullptr);
    g_signal_connect(source, "select-stream", G_CALLBACK(&Shared::selectStream), nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(&Shared::sourcePadAdded), &s);
    GstBus* bus = gst_element_get_bus(s.pipeline);
    gst_bus_set_sync_handler(bus, &Shared::busMessage, &s, nullptr);
    gst_object_unref(bus);
    {
        // Publishes everything set up so far to GStreamer's threads, which
        // take the mutex before they read any of it (GLib's own hand-over is
        // invisible to thread sanitizers).
        std::lock_guard publish(s.mutex);
    }
    lease_ = worker.start(std::exchange(s.pipeline, nullptr), shared_);
    if (!lease_)
        s.postFailure("too many streams are still closing");
}

StreamPipeline::~StreamPipeline() {
    shared_->closed = true;
    // Deliveries already posted find it closed; the worker's thread stops
    // the pipeline and lets go of shared_ after.
    if (lease_)
        lease_->close();
}

std::vector<std::string> StreamPipeline::elements() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->elements;
}

} // namespace kx::station::video
