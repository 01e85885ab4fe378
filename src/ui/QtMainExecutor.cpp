#include "ui/QtMainExecutor.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace quorvane {

QtMainExecutor::QtMainExecutor(QObject& receiver) : receiver_(receiver), owner_(std::this_thread::get_id()) {}

QtMainExecutor::~QtMainExecutor() {
    // A dropped job may end a task whose frames post on their way out.
    for (;;) {
        std::deque<Job> left;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            left.swap(jobs_);
        }
    }
}

void QtMainExecutor::post(Job job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Queued calls to one receiver are delivered in the order they were made.
    QMetaObject::invokeMethod(
        &receiver_, [this] { runOne(); }, Qt::QueuedConnection);
}

void QtMainExecutor::runOne() {
    Job job;
    {
        const std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
}

}  // namespace quorvane
