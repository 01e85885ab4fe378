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
    currentContext = previous_;
}

void resumeHere(TaskContext& context, std::coroutine_handle<> handle) {
    CurrentTaskScope scope(&context);
    handle.resume();
}

void postResume(TaskContext& context, std::coroutine_handle<> handle) {
    context.executor.post([&context, handle] { resumeHere(context, handle); });
}

}  // namespace detail
}  // namespace quorvane
