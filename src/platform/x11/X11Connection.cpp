#include "platform/x11/X11Connection.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/X11ServerProbe.h"

namespace quorvane {

std::string_view message(X11ConnectError error) {
    switch (error) {
        case X11ConnectError::cannotConnect:
            return "Cannot connect to the X server.";
        case X11ConnectError::refused:
            return "The X server refused the connection.";
        case X11ConnectError::noAnswer:
            return "The X server did not answer in time.";
    }
    return "Cannot connect to the X server.";
}

std::optional<DesktopReadError> readFailure(X11Status status) {
    switch (status) {
        case X11Status::answered:
            return std::nullopt;
        case X11Status::timedOut:
            return DesktopReadError::noAnswer;
        case X11Status::connectionLost:
            return DesktopReadError::connectionLost;
    }
    return DesktopReadError::noAnswer;
}

X11Connection::X11Connection(xcb_connection_t* connection, bool keepsEvents)
    : connection_(connection), keepsEvents_(keepsEvents) {}

X11Connection::~X11Connection() {
    xcb_disconnect(connection_);
}

Expected<std::unique_ptr<X11Connection>, X11ConnectError> X11Connection::open(
    const std::optional<std::string>& display, std::chrono::milliseconds timeout, bool keepsEvents) {
    const X11Deadline deadline = std::chrono::steady_clock::now() + timeout;
    int screenNumber = 0;
    xcb_connection_t* raw = xcb_connect(display ? display->c_str() : nullptr, &screenNumber);
    if (const int error = xcb_connection_has_error(raw); error != 0) {
        xcb_disconnect(raw);
        // xcb says the same of a server that refused the connection and of one that is not there.
        if (error == XCB_CONN_ERROR && !X11ServerProbe(display, false).serverGone())
            return Unexpected{X11ConnectError::refused};
        return Unexpected{X11ConnectError::cannotConnect};
    }
    std::unique_ptr<X11Connection> connection(new X11Connection(raw, keepsEvents));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(raw));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return Unexpected{X11ConnectError::cannotConnect};
    connection->root_ = screens.data->root;
    connection->screenNumber_ = screenNumber;

    xcb_prefetch_extension_data(raw, &xcb_randr_id);
    xcb_prefetch_extension_data(raw, &xcb_res_id);
    {
        X11Exchange exchange(*connection, deadline);
        std::vector<X11Exchange::Slot> slots;
        for (std::size_t i = 0; i < X11Atoms::count; ++i) {
            const std::string_view name = X11Atoms::name(static_cast<X11Atom>(i));
            slots.push_back(exchange.expect(
                xcb_intern_atom(raw, 0, static_cast<std::uint16_t>(name.size()), name.data())));
        }
        const X11Status status = exchange.wait();
        if (status == X11Status::connectionLost) return Unexpected{X11ConnectError::cannotConnect};
        if (status == X11Status::timedOut) return Unexpected{X11ConnectError::noAnswer};
        for (std::size_t i = 0; i < X11Atoms::count; ++i) {
            const auto* reply = exchange.reply<xcb_intern_atom_reply_t>(slots[i]);
            if (reply == nullptr) return Unexpected{X11ConnectError::cannotConnect};
            connection->atoms_.set(static_cast<X11Atom>(i), reply->atom);
        }
    }
    // Answered by now: the atoms' round trip came after the prefetch.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(raw, &xcb_randr_id);
    if (randr != nullptr && randr->present != 0) connection->randrFirstEvent_ = randr->first_event;
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(raw, &xcb_res_id);
    connection->hasResourceExtension_ = resources != nullptr && resources->present != 0;
    return connection;
}

int X11Connection::fileDescriptor() const {
    return xcb_get_file_descriptor(connection_);
}

bool X11Connection::isBroken() const {
    return xcb_connection_has_error(connection_) != 0;
}

xcb_generic_event_t* X11Connection::nextEvent() {
    return xcb_poll_for_event(connection_);
}

X11Exchange::X11Exchange(X11Connection& connection, X11Deadline deadline)
    : connection_(connection), deadline_(deadline), lock_(connection.mutex_, std::defer_lock) {
    held_ = lock_.try_lock_until(deadline);
}

X11Exchange::~X11Exchange() {
    for (auto& answer : answers_) {
        if (!answer.done) xcb_discard_reply(raw(), answer.sequence);
        std::free(answer.reply);
        std::free(answer.error);
    }
    if (held_ && !connection_.keepsEvents_) {
        // Errors of requests nobody checks arrive as events; nothing here reads them.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(raw())) std::free(event);
    }
}

X11Exchange::Slot X11Exchange::expectSequence(unsigned int sequence, bool withoutReply) {
    needsSync_ = needsSync_ || withoutReply;
    connection_.requests_.fetch_add(1, std::memory_order_relaxed);
    answers_.push_back({sequence});
    return answers_.size() - 1;
}

std::uint8_t X11Exchange::errorCode(Slot slot) const {
    const xcb_generic_error_t* error = answers_[slot].error;
    return error != nullptr ? error->error_code : 0;
}

X11Status X11Exchange::wait() {
    if (!held_) return X11Status::timedOut;
    if (needsSync_) {
        // A request without a reply is complete once a later one is answered.
        expect(xcb_get_input_focus(raw()));
        needsSync_ = false;
    }
    if (xcb_flush(raw()) <= 0) return X11Status::connectionLost;
    const bool waits = std::any_of(answers_.begin(), answers_.end(), [](const Answer& a) { return !a.done; });
    if (!waits) return X11Status::answered;
    connection_.roundTrips_.fetch_add(1, std::memory_order_relaxed);
    // Answers come in the order the requests went out, so they are awaited in that order: when the oldest
    // missing one is not there after xcb has read what the socket holds, no later one is either, and
    // sleeping on the socket cannot miss an answer xcb already read.
    for (auto& answer : answers_) {
        while (!answer.done) {
            if (xcb_poll_for_reply(raw(), answer.sequence, &answer.reply, &answer.error) != 0) {
                answer.done = true;
                break;
            }
            if (connection_.isBroken()) return X11Status::connectionLost;
            const auto left = deadline_ - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return X11Status::timedOut;
            const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            pollfd descriptor{connection_.fileDescriptor(), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(milliseconds, 60'000)));
        }
    }
    // A broken connection "answers" everything with nothing.
    return connection_.isBroken() ? X11Status::connectionLost : X11Status::answered;
}

}  // namespace quorvane
