/*
 * Checks how leases on a process switch its enhanced user interface attribute off and later put it
 * back. The first lease on a process reads the attribute and writes false if it was on; further
 * leases only raise a count, and the last release restores the original value and forgets the
 * process. Some tests use the fixture's coordinator over the simulated desktop and inspect its
 * call log, while others build a coordinator from two small functions, one reading and one
 * writing, to control the answers directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

using Fixture = testing::WindowControlFixture;
constexpr std::string_view kAttribute = ax::attribute::enhancedUserInterface;

class EnhancedUserInterfaceLease : public Fixture {
protected:
    // An empty value makes an application that does not support the attribute, which is different
    // from one where it is false.
    std::int32_t addApplication(std::optional<bool> enhanced) {
        return desktop.addApplication({.name = "Editor", .enhancedUserInterface = enhanced}).pid();
    }
    std::vector<SimCallRecord> writes() const { return callsOf(SimCallKind::setAttribute, kAttribute); }
    std::vector<SimCallRecord> reads() const { return callsOf(SimCallKind::copyAttribute, kAttribute); }
    // Only error-level messages are kept, so lines logged at other levels do not disturb the exact
    // comparisons.
    std::vector<std::string> errors() const {
        std::vector<std::string> lines;
        for (const LogEntry& entry : logs->entries())
            if (entry.level == LogLevel::error) lines.push_back(entry.message);
        return lines;
    }
};

TEST_F(EnhancedUserInterfaceLease, CountedLeasesSwitchTheAttributeOffOnceAndRestoreItOnce) {
    const std::int32_t pid = addApplication(true);
    const auto first = leases->acquire(pid);
    const std::size_t readsAtFirstAcquire = reads().size();  // the value, and the switch-off read back
    EXPECT_EQ(readsAtFirstAcquire, 2u);
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].value, AccessibilityValue(false));

    const auto second = leases->acquire(pid);
    first->release();
    first->release();  // a second release of the same lease changes nothing
    // The repeated release must not use up the second lease's count. If it did, the count would
    // reach zero and the attribute would be restored while a lease is still held.
    EXPECT_EQ(leases->state(pid)->leaseCount, 1);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(reads().size(), readsAtFirstAcquire);

    second->release();
    ASSERT_EQ(writes().size(), 2u);  // the restore and nothing else after the switch-off
    EXPECT_EQ(writes()[1].value, AccessibilityValue(true));
    // The entry is removed with the last release, so a later acquire reads the attribute afresh
    // instead of reusing an old value.
    EXPECT_EQ(leases->state(pid), std::nullopt);
    EXPECT_EQ(desktop.accessibility().copyAttribute(AccessibilityElement::application(pid), kAttribute),
              AttributeRead::of(true));
}

TEST_F(EnhancedUserInterfaceLease, AnAttributeThatIsOffOrUnsupportedIsNeverWrittenButStillCounted) {
    // Unsupported is what every application reports on X11.
    for (const std::optional<bool> enhanced : {std::optional<bool>(false), std::optional<bool>()}) {
        // Cleared on each pass because the read count below covers a single application.
        desktop.clearCallLog();
        const std::int32_t pid = addApplication(enhanced);
        const auto first = leases->acquire(pid);
        const auto second = leases->acquire(pid);
        EXPECT_EQ(leases->state(pid)->leaseCount, 2);
        EXPECT_EQ(leases->state(pid)->originalValue, enhanced);
        first->release();
        second->release();
        EXPECT_TRUE(writes().empty());
        // One read serves both leases: the second acquire uses the remembered value, and with
        // nothing switched off there is no write to read back.
        EXPECT_EQ(reads().size(), 1u);
        EXPECT_EQ(leases->state(pid), std::nullopt);
    }
}

TEST_F(EnhancedUserInterfaceLease, BatchesTakeOneLeasePerDistinctProcessInAscendingOrder) {
    std::vector<std::int32_t> taken;
    // The reader notes each process it is asked about, which exposes the order of acquisition. Its
    // empty answer means unsupported, so the writer has nothing to do.
    auto coordinator = AXEnhancedUserInterfaceLeaseCoordinator::create(
        [&](std::int32_t pid) {
            taken.push_back(pid);
            return std::optional<bool>();
        },
        [](std::int32_t, bool) { return true; });
    // 300 appears twice but is taken once, giving three leases sorted as 12, 45, 300. A fixed
    // order keeps batches with overlapping processes from taking them in opposite orders.
    const auto batch = coordinator->acquireLeases({300, 12, 300, 45});
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(taken, (std::vector<std::int32_t>{12, 45, 300}));
    EXPECT_EQ(batch[2]->processIdentifier(), 300);
}

TEST_F(EnhancedUserInterfaceLease, WritesAreJudgedByTheirReadBackAndFailuresLoggedOncePerProcessAndValue) {
    const std::int32_t pid = addApplication(false);
    // The write reports an error but the attribute reads back as requested: a success, no log line.
    desktop.failCalls({.kind = SimCallKind::setAttribute, .name = std::string(kAttribute)}, AXError::failure);
    EXPECT_TRUE(leases->writeEnhancedUserInterface(desktop.accessibility(), pid, false));
    EXPECT_TRUE(errors().empty());

    // With the read-back failing too, nothing confirms the value, so the write counts as failed.
    desktop.answerReads({.kind = SimCallKind::copyAttribute, .name = std::string(kAttribute)},
                        AttributeRead::failed(AXError::cannotComplete));
    EXPECT_FALSE(leases->writeEnhancedUserInterface(desktop.accessibility(), pid, false));
    // The same process and value as the call before: it still returns false, but adds no line.
    // Asking for true is a new combination and is logged, which makes two lines for three
    // failures.
    EXPECT_FALSE(leases->writeEnhancedUserInterface(desktop.accessibility(), pid, false));
    EXPECT_FALSE(leases->writeEnhancedUserInterface(desktop.accessibility(), pid, true));
    const std::string prefix = "Enhanced user interface write failed: pid=" + std::to_string(pid);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            prefix + ", requested=false, write=failed (-25200), settable check=no error, "
                                     "settable=true, read-back=timed out (-25204), value=unavailable",
                            prefix + ", requested=true, write=failed (-25200), settable check=no error, "
                                     "settable=true, read-back=timed out (-25204), value=unavailable"}));
}

TEST_F(EnhancedUserInterfaceLease, OnlyTheFirstFailedRestoreOfARunIsLogged) {
    // The attribute always reads as on and every write fails, so each release attempts a restore
    // that cannot succeed.
    auto coordinator = AXEnhancedUserInterfaceLeaseCoordinator::create(
        [](std::int32_t) { return std::optional<bool>(true); }, [](std::int32_t, bool) { return false; });
    coordinator->acquire(7)->release();
    // A different process, but the failure directly follows another failed restore, so it is not
    // logged again.
    coordinator->acquire(8)->release();
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "Could not restore the enhanced user interface after geometry operation for pid 7"}));
    // A failed restore still drops the entry, so the process is not left looking leased.
    EXPECT_EQ(coordinator->state(7), std::nullopt);
}

}  // namespace
}  // namespace quorvane
