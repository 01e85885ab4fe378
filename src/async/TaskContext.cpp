/*
 * Keeps a thread-local pointer to the context of the task running on this thread, and resumes or
 * destroys suspended tasks. A resume goes through a scope that sets the pointer while the
 * coroutine runs, so awaits inside it find their executor and token.
 */
#include "async/TaskContext.h"

#include <stdexcept>

namespace quorvane {
namespace {

thread_local TaskContext* currentContext = nullptr;

}  // namespace

CancellationToken CancellationToken::current() noexcept {
    return currentContext != nullptr ? currentContext->token : CancellationToken();
}

namespace detail {

TaskContext* currentTaskContext() noexcept {
    return currentContext;
}

TaskContext& requireTaskContext() {
    if (currentContext == nullptr) throw std::logic_error("awaited outside a spawned task");
    return *currentContext;
}

CurrentTaskScope::CurrentTaskScope(TaskContext* context) noexcept : previous_(currentContext) {
    currentContext = context;
}

CurrentTaskScope::~CurrentTaskScope() {
    // Restores the outer task's context when resumes nest. The context being left is not touched,
    // since its task may have ended and freed it.
    currentContext = previous_;
}

void destroyTask(TaskContext& context) noexcept {
    // The root frame may own the context: read it first.
    const std::coroutine_handle<> root = context.root;
    if (root) root.destroy();
}

void Resumption::resumeHere() && {
    // The handle is emptied before the resume, or the destructor would later destroy a task that
    // has already moved on.
    detail::resumeHere(*context_, std::exchange(handle_, {}));
}

void Resumption::post() && {
    TaskContext& context = *context_;
    context.executor.post([resumption = std::move(*this)]() mutable { std::move(resumption).resumeHere(); });
}

void resumeHere(TaskContext& context, std::coroutine_handle<> handle) {
    CurrentTaskScope scope(&context);
    handle.resume();
}

void postResume(TaskContext& context, std::coroutine_handle<> handle) {
    Resumption(context, handle).post();
}

}  // namespace detail
}  // namespace quorvane
