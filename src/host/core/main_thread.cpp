/*
 * Marshals work onto GLib's default main context from any thread and runs that context's loop.
 * Tasks wait in a mutex-guarded deque inside a shared Impl. The first enqueue after a drain
 * attaches one idle source, and its callback runs the tasks outside the lock. Once the loop stops,
 * run() closes the queue, so every later post fails with loop_gone_message.
 */
#include "host/core/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace host {

struct MainThread::Impl {
    // Captured at construction, so is_current() compares against the thread that built the
    // MainThread.
    const std::thread::id main_id = std::this_thread::get_id();
    GMainLoop* const loop = g_main_loop_new(nullptr, FALSE);
    int exit_code = 0;

    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool gone = false;
    // True from the moment a drain source is about to be attached until the drain removes it, so
    // concurrent enqueues attach no second source.
    bool drain_scheduled = false;

    ~Impl() { g_main_loop_unref(loop); }

    Result<void> enqueue(std::shared_ptr<Impl> self, std::function<void()> task) {
        bool schedule = false;
        {
            std::lock_guard lock(mutex);
            if (gone) return make_error(loop_gone_message);
            queue.push_back(std::move(task));
            // exchange returns the old flag, so only the caller that flips it from false to true
            // attaches a source. For example, three posts before the loop turns yield one source
            // and three queued tasks.
            schedule = !std::exchange(drain_scheduled, true);
        }
        if (schedule) {
            GSource* source = g_idle_source_new();
            g_source_set_priority(source, G_PRIORITY_DEFAULT);
            // The source owns a heap copy of the shared_ptr, which the destroy notify deletes.
            // This keeps Impl alive while a drain is pending, even after MainThread is gone.
            g_source_set_callback(source, &Impl::drain_cb, new std::shared_ptr<Impl>(std::move(self)),
                                  [](gpointer data) { delete static_cast<std::shared_ptr<Impl>*>(data); });
            g_source_attach(source, nullptr);
            g_source_unref(source);
        }
        return {};
    }

    // Runs the tasks queued when it starts; later ones get the next turn, so
    // a task that posts again cannot starve the loop.
    static gboolean drain_cb(gpointer data) {
        Impl& self = **static_cast<std::shared_ptr<Impl>*>(data);
        std::size_t count = 0;
        {
            std::lock_guard lock(self.mutex);
            count = self.queue.size();
        }
        for (std::size_t i = 0; i < count; ++i) {
            std::function<void()> task;
            {
                std::lock_guard lock(self.mutex);
                // close_queue may have emptied the deque while a task ran, so the snapshot count
                // is only an upper bound.
                if (self.queue.empty()) break;
                task = std::move(self.queue.front());
                self.queue.pop_front();
            }
            // Runs without the lock, so a task may post or queue again without deadlocking.
            task();
        }
        std::lock_guard lock(self.mutex);
        // Tasks queued during this pass keep the source for another turn. drain_scheduled stays
        // true, so enqueue adds no second source meanwhile.
        if (!self.queue.empty() && !self.gone) return G_SOURCE_CONTINUE;
        self.drain_scheduled = false;
        return G_SOURCE_REMOVE;
    }

    void close_queue() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            gone = true;
            // Swapping moves the tasks out, so they are destroyed after the lock is released, when
            // dropped leaves scope. A task destructor that locks the mutex again, such as one that
            // posts, would otherwise deadlock.
            dropped.swap(queue);
        }
    }
};

MainThread::MainThread() : impl_(std::make_shared<Impl>()) {}

MainThread::~MainThread() = default;

bool MainThread::is_current() const { return std::this_thread::get_id() == impl_->main_id; }

Result<void> MainThread::post(std::function<void()> task) {
    if (!is_current()) return impl_->enqueue(impl_, std::move(task));
    {
        std::lock_guard lock(impl_->mutex);
        // On the main thread the task runs inline, but only while the queue is still open.
        if (impl_->gone) return make_error(loop_gone_message);
    }
    task();
    return {};
}

Result<void> MainThread::queue(std::function<void()> task) { return impl_->enqueue(impl_, std::move(task)); }

Result<void> MainThread::request_exit(int code) {
    return queue([impl = impl_.get(), code] {
        impl->exit_code = code;
        g_main_loop_quit(impl->loop);
    });
}

int MainThread::run() {
    g_main_loop_run(impl_->loop);
    // Closed after the loop stops: tasks still queued are dropped and any later post or queue
    // fails.
    impl_->close_queue();
    return impl_->exit_code;
}

void MainThread::quit(int code) {
    impl_->exit_code = code;
    g_main_loop_quit(impl_->loop);
}

void MainThread::shut_down() { impl_->close_queue(); }

}  // namespace host
