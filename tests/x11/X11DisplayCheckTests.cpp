#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/X11DisplayCheck.h"
#include "platform/x11/X11ServerProbe.h"

// How the program finds the X server of $DISPLAY the ways xcb reaches it, and tells a server that has gone
// from one that is there: a crash while the toolkit connects is taken for the loss of the X server only
// when that server refuses connections every way; any other crash, and a SIGSEGV a process sends, stays
// what it was; a server that refuses a connection has not gone.
namespace quorvane::x11test {
namespace {

constexpr int lossStatus = 42;

// A socket listening where the local X server of `display` (":N") would: its abstract name. With `answer`,
// it accepts one connection and answers it as a server does that refuses it (a setup's failure); with
// `close`, it accepts one and closes it unanswered; else it accepts none.
class ListeningDisplay {
public:
    enum class Reply { none, answer, close };

    explicit ListeningDisplay(const std::string& display, Reply reply = Reply::none) {
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path + 1, path.size());
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        listening_ = socket_ >= 0 &&
                     ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(socket_, 4) == 0;
        if (listening_ && reply != Reply::none) server_ = std::thread([this, reply] { serve(reply); });
    }
    ~ListeningDisplay() {
        if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
        if (server_.joinable()) server_.join();
        if (socket_ >= 0) ::close(socket_);
    }
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;
    bool listening() const { return listening_; }

private:
    void serve(Reply reply) {
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        if (reply == Reply::answer) {
            char setup[12];
            if (::recv(connection, setup, sizeof setup, MSG_WAITALL) == sizeof setup) {
                // Failed, a reason of 10 bytes, protocol 11.0, 12 bytes (three units) follow.
                const unsigned char failed[8 + 12] = {0,   10,  11,  0,   0,   0,   3,   0,   'N', 'o',
                                                      't', ' ', 'a', 'l', 'l', 'o', 'w', 'e', 'd', 0};
                static_cast<void>(::send(connection, failed, sizeof failed, MSG_NOSIGNAL));
            }
        }
        ::close(connection);
    }

    int socket_ = -1;
    bool listening_ = false;
    std::thread server_;
};

// A TCP socket listening on localhost, at a port the system chose: the display ":port-6000" reached over TCP
// only, since no local socket of its number exists.
class TcpOnlyDisplay {
public:
    TcpOnlyDisplay() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 ||
            ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 4) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        if (ntohs(address.sin_port) > 6000) display_ = ":" + std::to_string(ntohs(address.sin_port) - 6000);
    }
    ~TcpOnlyDisplay() {
        if (socket_ >= 0) ::close(socket_);
    }
    TcpOnlyDisplay(const TcpOnlyDisplay&) = delete;
    TcpOnlyDisplay& operator=(const TcpOnlyDisplay&) = delete;
    const std::string& display() const { return display_; }

private:
    int socket_ = -1;
    std::string display_;
};

void watchWithDisplay(const std::string& display, bool handlingStopped) {
    ::setenv("DISPLAY", display.c_str(), 1);
    // The action a SIGSEGV takes without the handling: the default, not the sanitizer's report.
    ::signal(SIGSEGV, SIG_DFL);
    handleFaultsOfLostServer([] { ::_exit(lossStatus); });
    if (handlingStopped) stopHandlingFaultsOfLostServer();
}

// A real fault (a read of a page that may not be read), not one the sanitizers catch before it happens.
void crashWithDisplay(const std::string& display, bool handlingStopped = false) {
    watchWithDisplay(display, handlingStopped);
    const auto* page =
        static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    static_cast<void>(*page);
}

enum class Sender { kill, tgkill, sigqueue };

// A SIGSEGV a process sends, with no fault behind it.
void sendSegvWithDisplay(const std::string& display, Sender sender) {
    watchWithDisplay(display, false);
    switch (sender) {
        case Sender::kill:
            ::kill(::getpid(), SIGSEGV);
            break;
        case Sender::tgkill:
            ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGSEGV);
            break;
        case Sender::sigqueue:
            ::sigqueue(::getpid(), SIGSEGV, sigval{});
            break;
    }
    // A signal swallowed lets the process go on.
    ::_exit(0);
}

TEST(X11DisplayCheck, ACrashIsTheServersLossOnlyWhileTheServerRefusesConnectionsEveryWay) {
    // Displays far above any a test session takes.
    const ListeningDisplay live(":64991");
    ASSERT_TRUE(live.listening());
    const TcpOnlyDisplay tcpOnly;
    ASSERT_FALSE(tcpOnly.display().empty());
    const auto crashed = ::testing::KilledBySignal(SIGSEGV);
    EXPECT_EXIT(crashWithDisplay(":64992"), ::testing::ExitedWithCode(lossStatus), "") << "no server there";
    EXPECT_EXIT(crashWithDisplay(":64991"), crashed, "") << "a server on its local sockets";
    EXPECT_EXIT(crashWithDisplay(tcpOnly.display()), crashed, "")
        << "a server on TCP only, at " << tcpOnly.display();
    EXPECT_EXIT(crashWithDisplay("elsewhere:0"), crashed, "") << "a display on another host";
    EXPECT_EXIT(crashWithDisplay(":64992", true), crashed, "") << "the handling stopped first";
}

TEST(X11DisplayCheck, ASegvAProcessSendsIsNoLossEvenWithNoServerThere) {
    const std::pair<const char*, Sender> senders[] = {
        {"kill", Sender::kill}, {"tgkill", Sender::tgkill}, {"sigqueue", Sender::sigqueue}};
    for (const auto& [name, sender] : senders) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(sendSegvWithDisplay(":64992", sender), ::testing::KilledBySignal(SIGSEGV), "");
    }
}

TEST(X11DisplayCheck, AServerThatRefusesAConnectionHasNotGone) {
    struct Case {
        const char* name;
        ListeningDisplay::Reply reply;
        bool gone;
    };
    const Case cases[] = {
        {"answers the setup with a refusal", ListeningDisplay::Reply::answer, false},
        {"closes the connection unanswered", ListeningDisplay::Reply::close, true},
        {"nothing listens", ListeningDisplay::Reply::none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ListeningDisplay> server;
        if (c.reply != ListeningDisplay::Reply::none) {
            server.emplace(":64993", c.reply);
            ASSERT_TRUE(server->listening());
        }
        ::setenv("DISPLAY", ":64993", 1);
        EXPECT_EQ(x11ServerGone(), c.gone);
    }
}

// The ways follow xcb's reading of the name and its order of tries.
TEST(X11DisplayCheck, TheWaysToTheServerAreXcbsForEveryFormOfTheDisplayName) {
    using Kind = X11DisplayWay::Kind;
    const auto local = [](const std::string& number, bool tcp) {
        std::vector<X11DisplayWay> ways{{Kind::abstractSocket, "/tmp/.X11-unix/X" + number, 0, false},
                                        {Kind::socketFile, "/tmp/.X11-unix/X" + number, 0, false}};
        if (tcp)
            ways.push_back(
                {Kind::tcp, "localhost", static_cast<std::uint16_t>(6000 + std::stoi(number)), false});
        return ways;
    };
    const auto tcp = [](const std::string& host, std::uint16_t port, bool bracketed = false) {
        return std::vector<X11DisplayWay>{{Kind::tcp, host, port, bracketed}};
    };
    struct Case {
        const char* display;
        std::vector<X11DisplayWay> ways;
    };
    const Case cases[] = {
        // Local: the sockets, then TCP on localhost when neither a host nor a protocol is named.
        {":0", local("0", true)},
        {":12.1", local("12", true)},
        {"unix:3", local("3", false)},
        {"unix/:3", local("3", false)},
        {"unix/elsewhere:3", local("3", false)},  // the protocol decides
        // TCP, to the host named.
        {"localhost:10.0", tcp("localhost", 6010)},
        {"vm:2", tcp("vm", 6002)},
        {"tcp/localhost:1", tcp("localhost", 6001)},
        {"inet/127.0.0.1:5", tcp("127.0.0.1", 6005)},
        {"inet6/[::1]:4", tcp("::1", 6004, true)},
        {"[::1]:4", tcp("::1", 6004, true)},
        {"::1:4", tcp("::1", 6004)},  // the last colon ends the host
        // No way at all: xcb cannot read the name, or can never connect by it.
        {"tcp/:0", {}},
        {"inet/unix:0", {}},
        {"decnet/elsewhere:0", {}},
        {"a/unix/:0", {}},  // the last slash ends the protocol
        {"", {}},
        {"elsewhere", {}},
        {":", {}},
        {":x", {}},
        {":0x", {}},
        {":0.", {}},
        {":0.x", {}},
        {":1.2.3", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(x11DisplayWays(c.display), c.ways) << '"' << c.display << '"';
}

}  // namespace
}  // namespace quorvane::x11test
