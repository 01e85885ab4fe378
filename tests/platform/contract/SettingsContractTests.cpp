#include <gtest/gtest.h>

#include <future>

#include "platform/contract/PlatformEnvironment.h"

namespace quorvane::contract {
namespace {

// A fresh reader answers at once and keeps its answer while nothing changes the setting.
TEST_P(SettingsContract, ReduceMotionAnswersAtOnceAndStaysPut) {
    const bool first = env().reduceMotion().reduceMotion();
    env().settle();
    EXPECT_EQ(env().reduceMotion().reduceMotion(), first);
}

// The capture check answers on any thread, the same answer each time, as the environment expects it.
TEST_P(SettingsContract, ScreenCaptureAnswersOnAnyThread) {
    ScreenCaptureAccessChecking& capture = env().screenCapture();
    EXPECT_EQ(capture.preflight(), env().screenCaptureGranted());
    EXPECT_EQ(std::async(std::launch::async, [&] { return capture.preflight(); }).get(),
              env().screenCaptureGranted());
}

}  // namespace
}  // namespace quorvane::contract
