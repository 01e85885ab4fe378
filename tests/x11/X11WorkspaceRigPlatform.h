#pragma once

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimScreenListing.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane::x11test {

// What the workspace rig needs on the X rig besides the desktop: real clocks, sleeps, identifiers and a
// pool, and the rig's one 1280x800 screen.
struct X11WorkspaceRigPlatform {
    testing::WorkspaceRigPlatform on(X11TestDesktop& desktop) {
        return {desktop.main(),
                clock,
                clock,
                pool,
                sleeper,
                uuids,
                desktop.desktop().accessibility(),
                desktop.desktop().applications(),
                processes,
                screens};
    }

    SystemClock clock;
    SystemThreadSleeper sleeper;
    SystemUuidGenerator uuids;
    ThreadBackgroundPool pool{3};
    SystemProcessInformation processes;
    SimScreenListing screens{{PlatformScreen{.number = std::nullopt,
                                             .name = "Main",
                                             .frame = Rect(0, 0, 1280, 800),
                                             .visibleFrame = Rect(0, 0, 1280, 800),
                                             .maximumRefreshRate = 60}}};
};

}  // namespace quorvane::x11test
