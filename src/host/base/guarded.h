#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "host/base/result.h"

namespace host {

// A value behind its own lock, with the failed ("poisoned") state of a lock
// whose holder stopped abnormally: a guard that is destroyed while an
// exception unwinds through it marks the lock failed, and every later
// attempt to take it reports that. Callers choose their own reaction.
template <class T>
class Guarded {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (!owner_) return;
            if (std::uncaught_exceptions() > exceptions_) owner_->failed_ = true;
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
        Guarded* owner_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    // Takes the lock, or reports that it is in the failed state.
    Result<Guard> lock() {
        mutex_.lock();
        if (failed_) {
            mutex_.unlock();
            return make_error("lock failed");
        }
        return Guard(this);
    }

private:
    std::mutex mutex_;
    bool failed_ = false;
    T value_{};
};

}  // namespace host
