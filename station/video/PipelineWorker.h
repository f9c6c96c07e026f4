// The threads that start and stop GStreamer pipelines, so that the station's
// loop never waits on one: a state change of rtspsrc can block for as long as
// its camera takes to answer, or for good. Each pipeline gets a thread of its
// own for its whole life (a stuck camera holds only its own); how many may be
// closing at once is bounded, so cameras that never let go cannot pile up
// threads without end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// GStreamer's own declaration, so that includers need no GStreamer headers.
typedef struct _GstElement GstElement; // NOLINT(modernize-use-using,bugprone-reserved-identifier)

namespace kx::station::video {

class PipelineWorker {
public:
    explicit PipelineWorker(size_t maxClosing);
    // Waits for every pipeline to reach NULL: each must have been closed.
    ~PipelineWorker();
    PipelineWorker(const PipelineWorker&) = delete;
    PipelineWorker& operator=(const PipelineWorker&) = delete;

    // A pipeline in the worker's hands: set to PLAYING on its thread at once,
    // to NULL and released there once closed.
    class Lease {
    public:
        // Safe from any thread, more than once.
        void close();

    private:
        friend class PipelineWorker;
        std::mutex mutex;
        std::condition_variable wake;
        bool closed = false;
    };

    // Takes the reference to pipeline; keeps owner (what the pipeline's
    // callbacks point at) until the pipeline is in NULL and its bus handler
    // removed. Null (the pipeline released on the calling thread, still in
    // NULL) when too many are closing.
    std::shared_ptr<Lease> start(GstElement* pipeline, std::shared_ptr<void> owner);

    size_t closing() const;

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<Lease> lease;
        bool done = false; // guarded by mutex_
    };
    void joinFinished();

    const size_t maxClosing_;
    mutable std::mutex mutex_;
    std::list<Running> running_;
};

} // namespace kx::station::video
