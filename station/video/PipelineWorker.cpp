// One thread a pipeline: PLAYING, wait to be closed, NULL, release.
#include "station/video/PipelineWorker.h"

#include <gst/gst.h>

namespace kx::station::video {

namespace {

// Runs each pipeline on a thread of its own, from PLAYING until its lease is closed, then to NULL
// and release. start() first joins threads that have finished, then refuses when too many are
// closing, else adds a list entry and its thread. The thread sleeps on the lease's condition
// variable and at the end marks its entry done under mutex_, which is what lets a later start()
// join it. The destructor closes and joins whatever is left.
void clearBus(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

} // namespace

void PipelineWorker::Lease::close() {
    {
        std::lock_guard lock(mutex);
        closed = true;
    }
    wake.notify_all();
}

PipelineWorker::PipelineWorker(size_t maxClosing) : maxClosing_(maxClosing) {}

PipelineWorker::~PipelineWorker() {
    std::list<Running> all;
    {
        // The entries are moved out because each thread needs mutex_ to set done; joining with it
        // held would deadlock. Swapping a list keeps its nodes in place, so the threads'
        // references to them stay valid.
        std::lock_guard lock(mutex_);
        all.swap(running_);
    }
    for (Running& running : all) {
        running.lease->close();
        running.thread.join();
    }
}

size_t PipelineWorker::closing() const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const Running& running : running_) {
        std::lock_guard leaseLock(running.lease->mutex);
        count += running.lease->closed && !running.done ? 1 : 0;
    }
    return count;
}

void PipelineWorker::joinFinished() {
    std::list<Running> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = running_.begin(); it != running_.end();) {
            const auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), running_, it);
            it = next;
        }
    }
    for (Running& running : finished)
        running.thread.join(); // it has returned, or is returning
}

std::shared_ptr<PipelineWorker::Lease> PipelineWorker::start(GstElement* pipeline,
                                                             std::shared_ptr<void> owner) {
    joinFinished();
    if (closing() >= maxClosing_) {
        clearBus(pipeline);
        gst_object_unref(pipeline);
        return nullptr;
    }
    auto lease = std::make_shared<Lease>();
    std::lock_guard lock(mutex_);
    running_.push_back({std::thread(), lease, false});
    // List nodes never move, so the thread can keep this reference while others come and go.
    // mutex_ is held until the thread member is assigned, so done cannot be set before there is a
    // thread to join.
    Running& running = running_.back();
    running.thread = std::thread([this, &running, lease, pipeline, owner = std::move(owner)] {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        {
            std::unique_lock wait(lease->mutex);
            lease->wake.wait(wait, [&lease] { return lease->closed; });
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        clearBus(pipeline);
        gst_object_unref(pipeline);
        std::lock_guard done(mutex_);
        running.done = true;
    });
    return lease;
}

} // namespace kx::station::video
