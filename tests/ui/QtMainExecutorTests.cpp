#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "ui/QtMainExecutor.h"
#include "ui/QtTestApplication.h"
#include "ui/QuitSignalNotifier.h"

// The Qt glue of the executable: the main executor on Qt's loop and the quit signals.
namespace quorvane {
namespace {

using testing::turnUntil;

QCoreApplication& application() {
    return testing::qtTestApplication();
}

TEST(QtMainExecutor, RunsJobsFromAnyThreadInTheOrderTheyWerePostedOnTheMainThread) {
    QtMainExecutor main(application());
    EXPECT_TRUE(main.isCurrentThread());
    std::vector<int> order;
    std::atomic<bool> offMainThread{false};
    for (int job = 0; job < 5; ++job) main.post([&order, job] { order.push_back(job); });
    std::thread poster([&] {
        offMainThread = !main.isCurrentThread();
        for (int job = 5; job < 10; ++job) main.post([&order, job] { order.push_back(job); });
    });
    poster.join();
    bool nested = false;
    main.post([&] { main.post([&] { nested = true; }); });
    ASSERT_TRUE(turnUntil([&] { return nested; }));
    EXPECT_TRUE(offMainThread);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(QuitSignalNotifier, EachQuitSignalReachesTheMainThreadAsOneCall) {
    application();
    int quits = 0;
    QuitSignalNotifier notifier([&] { ++quits; });
    ASSERT_TRUE(notifier.isInstalled());
    for (const int signal : {SIGTERM, SIGINT}) {
        const int before = quits;
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(turnUntil([&] { return quits == before + 1; })) << signal;
    }
}

}  // namespace
}  // namespace quorvane
