#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/x11/X11DisplayCheck.h"

// A crash while the toolkit connects is taken for the loss of the X server only when that server refuses
// connections; any other crash stays what it was.
namespace quorvane::x11test {
namespace {

constexpr int lossStatus = 42;

// A socket listening where the local X server of `display` (":N") would: its abstract name.
class ListeningDisplay {
public:
    explicit ListeningDisplay(const std::string& display) {
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path + 1, path.size());
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        listening_ = socket_ >= 0 &&
                     ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(socket_, 4) == 0;
    }
    ~ListeningDisplay() {
        if (socket_ >= 0) ::close(socket_);
    }
    ListeningDisplay(const ListeningDisplay&) = delete;
    ListeningDisplay& operator=(const ListeningDisplay&) = delete;
    bool listening() const { return listening_; }

private:
    int socket_ = -1;
    bool listening_ = false;
};

// A real fault (a read of a page that may not be read), not one the sanitizers catch before it happens.
void crashWithDisplay(const char* display, bool handlingStopped = false) {
    ::setenv("DISPLAY", display, 1);
    handleFaultsOfLostServer([] { ::_exit(lossStatus); });
    if (handlingStopped) stopHandlingFaultsOfLostServer();
    const auto* page =
        static_cast<volatile int*>(::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    static_cast<void>(*page);
}

bool endedOtherwise(int status) {
    return !(WIFEXITED(status) && WEXITSTATUS(status) == lossStatus);
}

TEST(X11DisplayCheck, ACrashIsTheServersLossOnlyWhileTheServerRefusesConnections) {
    // Displays far above any a test session takes.
    const ListeningDisplay live(":64991");
    ASSERT_TRUE(live.listening());
    EXPECT_EXIT(crashWithDisplay(":64992"), ::testing::ExitedWithCode(lossStatus), "") << "no server there";
    EXPECT_EXIT(crashWithDisplay(":64991"), endedOtherwise, "") << "a server that accepts connections";
    EXPECT_EXIT(crashWithDisplay("elsewhere:0"), endedOtherwise, "") << "a display on another host";
    EXPECT_EXIT(crashWithDisplay(":64992", true), endedOtherwise, "") << "the handling stopped first";
}

}  // namespace
}  // namespace quorvane::x11test
