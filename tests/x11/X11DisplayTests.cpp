/*
 * Checks how RandR outputs, CRTCs, monitors and dock struts become screens and online displays,
 * and how the display coordinator follows changes to them. The first tests pass hand-made facts to
 * the parsing and layout functions; the later ones run xrandr and helper clients against an X
 * server. Data takes one path in both: a layout yields screens and online displays, a reader joins
 * them, and a topology snapshot is built from the reading. In the server tests changes arrive
 * through the main loop, so a test waits for a state instead of reading it straight after a
 * command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "X11Edids.h"
#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "display/DisplayCoordinator.h"
#include "display/DisplayPlatformAdapters.h"
#include "display/DisplayTopology.h"
#include "display/FakeDisplayWorkspace.h"
#include "model/VirtualProject.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimDisplays.h"
#include "platform/x11/SystemDisplays.h"
#include "platform/x11/X11DisplayLayout.h"
#include "platform/x11/X11Edid.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using x11test::X11TestDesktop;
using State = DisplayCoordinator::State;

using x11test::hexOf;
using x11test::sampleEdid;

TEST(X11EdidTest, ReadsIdentityOnlyFromAWholeBaseBlock) {
    const auto edid = sampleEdid();
    // The serial number is stored low byte first in an EDID, so the bytes 12 34 56 78 read as
    // 0x78563412.
    EXPECT_EQ(parseEdid(edid), (X11EdidIdentity{0x10AC, 0x1234, 0x78563412, "SN-4711", "Quorvane Test"}));
    // A base block is 128 bytes long; one byte less must give no identity at all, not a partial
    // one.
    EXPECT_EQ(parseEdid(std::span(edid).first(127)), std::nullopt);
    auto broken = edid;
    // Byte 7 ends the fixed eight-byte header and is normally zero. Changing it spoils the header
    // and the checksum alike, so this case does not tell which of the two checks rejects the
    // block.
    broken[7] = 0x01;
    EXPECT_EQ(parseEdid(broken), std::nullopt);
    EXPECT_EQ(parseEdid({}), std::nullopt);
}

// Struts count from the root's edges; each reserves only on the monitor where it ends, and what they
// leave is never empty nor outside the monitor.
TEST(X11DisplayLayoutTest, VisibleAreaLessStrutsElseTheWorkArea) {
    // Both areas are measured from the top left of the root. Their tops line up but the left one
    // is 32 pixels shorter, so the root, 2304 by 800, has a dead strip below it.
    const Rect left{0, 0, 1024, 768};
    const Rect right{1024, 0, 1280, 800};
    const struct {
        const char* name;
        // The values follow _NET_WM_STRUT_PARTIAL: left, right, top and bottom widths, then a
        // start and end for each side. With bottom 30 along x 1024 to 2303, the strut ends at y
        // 800 - 30 = 770. The right monitor becomes 770 high, and the left one lies outside the
        // range.
        std::vector<X11Strut> struts;
        // Without struts, each monitor is cut to its overlap with this box: a work area from y 20
        // to 800 leaves the left monitor 768 - 20 = 748 high and the right one 780. nullopt means
        // that no work area is known.
        std::optional<Rect> workArea;
        // Bottom struts count from the root's edge and not the monitor's: 62 pixels reach up to y
        // 738, and since this monitor ends at 768 it loses only 30 of them.
        Rect left;
        // A left strut of 1084 crosses the whole left monitor but ends in this one, so only this
        // one shrinks: it starts at x 1084 and is 1220 wide. Where struts leave just a sliver the
        // full monitor is expected, as with bottom 790, which would leave 10 of 800 rows.
        Rect right;
    } cases[] = {
        // One box over both outputs, as the window manager announces it: each monitor keeps its own area.
        {"no dock", {}, Rect(0, 0, 2304, 800), left, right},
        {"the work area alone",
         {},
         Rect(0, 20, 2304, 780),
         Rect(0, 20, 1024, 748),
         Rect(1024, 20, 1280, 780)},
        {"a dock along the bottom of the right output",
         {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1024, 2303}},
         Rect(0, 0, 2304, 800),
         left,
         Rect(1024, 0, 1280, 770)},
        {"a dock along the bottom of the shorter left output",
         {{0, 0, 0, 62, 0, 0, 0, 0, 0, 0, 0, 1023}},
         std::nullopt,
         Rect(0, 0, 1024, 738),
         right},
        {"a dock along the left of the right output",
         {{1084, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}},
         std::nullopt,
         left,
         Rect(1084, 0, 1220, 800)},
        {"a left strut past every monitor",
         {{5000, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}},
         Rect(0, 0, 2304, 800),
         left,
         right},
        {"a right strut past every monitor beside a bottom dock",
         {{0, 5000, 0, 0, 0, 0, 0, 799, 0, 0, 0, 0}, {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1024, 2303}},
         std::nullopt,
         left,
         Rect(1024, 0, 1280, 770)},
        {"a strut along no monitor",
         {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 3000, 3999}},
         std::nullopt,
         left,
         right},
        {"opposite docks that overlap",
         {{700, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}, {0, 1900, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0}},
         Rect(0, 0, 2304, 800),
         left,
         right},
        // Struts that wrap or cover the screen, and the sliver of a work area a window manager may make
        // of them: no room to lay windows out in, so the whole monitor.
        {"struts that wrap, a sliver of a work area",
         {{0x80000000, 0x80000000, 0, 0, 0, 799, 0, 799, 0, 0, 0, 0}},
         Rect(-571, 0, 600, 800),
         left,
         right},
        {"struts of 5000 on every side, a work area of a few pixels",
         {{5000, 5000, 5000, 5000, 0, 799, 0, 799, 0, 2303, 0, 2303}},
         Rect(1000, 390, 300, 20),
         left,
         right},
        {"docks that leave a sliver",
         {{1000, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 790, 0, 0, 0, 0, 0, 0, 1024, 2303}},
         std::nullopt,
         left,
         right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        X11DisplayFacts facts;
        // Right and bottom struts are measured back from the far edges, so they mean nothing
        // without the root size.
        facts.rootSize = {2304, 800};
        facts.struts = c.struts;
        facts.workArea = c.workArea;
        EXPECT_EQ(visibleArea(left, facts), c.left);
        EXPECT_EQ(visibleArea(right, facts), c.right);
    }
}

TEST(X11DisplayLayoutTest, MirroredOutputsAndFramesRelativeToThePrimary) {
    SystemUuidGenerator uuids;
    X11DisplayFacts facts;
    facts.rootSize = {2304, 800};
    // The fourth value is the CRTC that drives the output, with 0 for none. DUMMY0 and eDP-1 have
    // different CRTCs that show the same area, so they mirror each other without sharing a CRTC.
    facts.outputs = {{10, "DUMMY0", true, 1, parseEdid(sampleEdid()), false},
                     {11, "DUMMY1", true, 2, std::nullopt, false},
                     {12, "eDP-1", true, 3, std::nullopt, false},
                     {13, "DUMMY3", true, 0, std::nullopt, false}};
    // The third value is a RandR rotation bit, where 1 is upright and 2 is a quarter turn. The
    // last is the refresh rate, which two of the three leave unknown.
    facts.crtcs = {{1, Rect(1024, 0, 1280, 800), 1, 75.0},
                   {2, Rect(0, 32, 1024, 768), 2, std::nullopt},
                   {3, Rect(1024, 0, 1280, 800), 1, std::nullopt}};
    // The primary is listed second and starts at y 32, so the result shows both the reordering and
    // the change of origin.
    facts.monitors = {{Rect(1024, 0, 1280, 800), false, {10}},
                      {Rect(0, 32, 1024, 768), true, {11}},
                      {Rect(1024, 0, 1280, 800), false, {12}}};
    const auto layout = assembleDisplayLayout(facts, uuids);
    ASSERT_EQ(layout.online.size(), 3u);  // DUMMY3 has no CRTC
    EXPECT_EQ(layout.online[0].vendor, 0x10ACu);
    EXPECT_TRUE(layout.online[0].uuid);
    // Assembling the same facts again gives the same uuid, so the identity is derived from the
    // EDID and not drawn at random on each read.
    EXPECT_EQ(layout.online[0].uuid, assembleDisplayLayout(facts, uuids).online[0].uuid);  // stable
    EXPECT_FALSE(layout.online[1].uuid);
    EXPECT_EQ(layout.online[1].rotation, 90);
    // The first output listed for the shared area counts as the original: it is in a mirror set,
    // while the later one names it as its source.
    EXPECT_TRUE(layout.online[0].isInMirrorSet);
    EXPECT_EQ(layout.online[2].mirrorsDisplayID, 10u);
    // eDP is the connector type of internal panels, and the name is what sets this output apart
    // here.
    EXPECT_TRUE(layout.online[2].isBuiltIn);

    ASSERT_EQ(layout.screens.size(), 2u);  // the mirror is no screen
    EXPECT_EQ(layout.screens[0].number, 11u);
    // Frames have their origin at the primary's bottom left, with y going up. The primary spans y
    // 32 to 800 in root coordinates, so its bottom edge at 800 becomes 0.
    EXPECT_EQ(layout.screens[0].frame, Rect(0, 0, 1024, 768));
    // Its CRTC reports no rate, so 60 is the fallback; the other screen keeps its reported 75.
    EXPECT_EQ(layout.screens[0].maximumRefreshRate, 60);
    EXPECT_EQ(layout.screens[1].name, "Quorvane Test");
    // Its bottom edge is at root y 800 as well, level with the primary's, hence y 0 here too: 800
    // - (0 + 800).
    EXPECT_EQ(layout.screens[1].frame, Rect(1024, 0, 1280, 800));
    EXPECT_EQ(layout.screens[1].maximumRefreshRate, 75);
}

// One layout as the platform listings the display code reads.
class LayoutListing final : public ScreenListing, public OnlineDisplayListing {
public:
    explicit LayoutListing(X11DisplayLayout layout) : layout_(std::move(layout)) {}
    std::vector<PlatformScreen> screens() override { return layout_.screens; }
    // The listing always succeeds, so an issue found in a snapshot comes from the layout and not
    // from a failed read.
    Expected<std::vector<OnlineDisplay>, std::int32_t> onlineDisplays() override { return layout_.online; }

private:
    X11DisplayLayout layout_;
};

// Recorded server replies: whatever RandR reports, the screens and online displays agree, so the
// snapshot the display code builds from them has no issue beyond what the arrangement really is.
TEST(X11DisplayLayoutTest, ScreensAndOnlineDisplaysAgree) {
    using Kind = DisplayTopologyIssue::Kind;
    // The serial is the part that keeps two displays apart: vendor and product are equal, and the
    // serial text is empty.
    const auto edid = [](std::uint32_t serial) {
        return X11EdidIdentity{0x10AC, 0x1234, serial, "", "Display " + std::to_string(serial)};
    };
    const X11OutputFacts left{10, "DUMMY0", true, 1, edid(1), false};
    const X11OutputFacts right{11, "DUMMY1", true, 2, edid(2), false};
    // Only the connected flag changes. The output still names CRTC 2, as a server may report after
    // a cable is pulled but before the CRTC is switched off.
    X11OutputFacts rightUnplugged = right;
    rightUnplugged.connected = false;
    X11OutputFacts leftUnplugged = left;
    leftUnplugged.connected = false;
    X11OutputFacts rightCloned = right;
    rightCloned.crtc = 1;
    const Rect leftArea(0, 0, 1024, 768);
    const Rect rightArea(1024, 0, 1280, 800);
    const Rect both(0, 0, 2304, 800);
    // All cases share these CRTCs, even those where an output is unplugged or cloned, so a driven
    // CRTC alone must not produce a display.
    const std::vector<X11CrtcFacts> crtcs = {{1, leftArea, 1, 60.0}, {2, rightArea, 1, 60.0}};
    using Online = std::pair<std::uint32_t, std::optional<std::uint32_t>>;  // display, the one it mirrors
    const struct {
        const char* name;
        std::vector<X11OutputFacts> outputs;
        std::vector<X11MonitorFacts> monitors;
        // A monitor takes the number of its first connected output: spanning 10 and 11 it is 10,
        // and with 10 unplugged it is 11. One without a connected output gives no screen.
        std::vector<std::uint32_t> screens;  // numbers, in order
        Rect firstFrame;
        // An output that merely shares a spanning monitor is not listed, since it would be a
        // display without a screen. A clone is listed and names its source, as 11 does with 10.
        std::vector<Online> online;
        std::vector<Kind> issues;
    } cases[] = {
        {"one monitor per output",
         {left, right},
         {{leftArea, true, {10}}, {rightArea, false, {11}}},
         {10, 11},
         leftArea,
         {{10, {}}, {11, {}}},
         {}},
        {"an unplugged output whose CRTC is still driven",
         {left, rightUnplugged},
         {{leftArea, true, {10}}, {rightArea, false, {11}}},
         {10},
         leftArea,
         {{10, {}}},
         {}},
        {"a monitor defined without outputs",
         {left, right},
         {{leftArea, true, {10}}, {rightArea, false, {11}}, {Rect(0, 0, 512, 768), false, {}}},
         {10, 11},
         leftArea,
         {{10, {}}, {11, {}}},
         {}},
        {"a monitor spanning two outputs",
         {left, right},
         {{both, true, {10, 11}}},
         {10},
         both,
         {{10, {}}},
         {}},
        {"a spanning monitor whose first output is unplugged",
         {leftUnplugged, right},
         {{both, true, {10, 11}}},
         {11},
         both,
         {{11, {}}},
         {}},
        {"two outputs on one CRTC",
         {left, rightCloned},
         {{leftArea, true, {10, 11}}},
         {10},
         leftArea,
         {{10, {}}, {11, 10}},
         {Kind::mirroring}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemUuidGenerator uuids;
        X11DisplayFacts facts;
        facts.rootSize = {2304, 800};
        facts.outputs = c.outputs;
        facts.crtcs = crtcs;
        facts.monitors = c.monitors;
        const auto layout = assembleDisplayLayout(facts, uuids);

        std::vector<std::uint32_t> numbers;
        // A screen without a number shows up as 0, which is no output's ID here, so the comparison
        // fails instead of the loop.
        for (const auto& screen : layout.screens) numbers.push_back(screen.number.value_or(0));
        EXPECT_EQ(numbers, c.screens);
        // The comparison above does not stop the test, so an empty list can get this far, and
        // front() on it is undefined.
        if (!layout.screens.empty()) {
            EXPECT_EQ(layout.screens.front().frame, c.firstFrame);
        }
        std::vector<Online> online;
        for (const auto& display : layout.online)
            online.emplace_back(display.displayID, display.mirrorsDisplayID);
        EXPECT_EQ(online, c.online);

        // Every display already known, so that identity is no issue here.
        std::vector<KnownDisplayIdentity> catalog;
        for (const auto& display : layout.online) {
            // The uuid can be dereferenced because all outputs in the table carry an EDID
            // identity; a new case without one needs a check here.
            catalog.push_back({DisplayIdentityID{*display.uuid}, {display.uuid}});
        }
        LayoutListing listing(layout);
        SystemDisplayTopologyReader reader(listing, listing);
        const auto snapshot = DisplayTopologySnapshot::build(reader.readTopology(), catalog, {}, 1);
        std::vector<Kind> issues;
        for (const auto& issue : snapshot.signature.issues) issues.push_back(issue.kind);
        // The whole list is compared, so an unexpected extra issue fails a case just as a missing
        // one does.
        EXPECT_EQ(issues, c.issues);
    }
}

// The display stack on the two-output rig: the real displays, adapters, inventory and coordinator with
// real timers, and the workspace's side over a real store.
class X11DisplayStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.ready());
        auto connected = SystemDisplays::connect(desktop.main(), uuids, desktop.session().display());
        ASSERT_TRUE(connected);
        displays = std::move(connected).value();
        // The reader, the observer, the inventory and the coordinator each take references to what
        // was made before them. The order here and the order of the members below both follow from
        // that.
        reader = std::make_unique<SystemDisplayTopologyReader>(*displays, *displays);
        observer = std::make_unique<SystemDisplayReconfigurationObserver>(*displays);
        inventory = std::make_shared<DisplayInventoryController>(*reader, *observer, uuids);
        coordinator =
            std::make_shared<DisplayCoordinator>(desktop.main(), *inventory, workspace, scheduler, sleep);
    }
    // The coordinator is stopped first and the loop then drained, so that work already queued runs
    // while the objects it may use still exist. The pointer is null if SetUp failed early.
    void TearDown() override {
        if (coordinator) coordinator->stop();
        desktop.main().runUntilIdle();
    }

    State state() const { return coordinator->state().get(); }
    bool xrandr(const std::vector<std::string>& arguments) { return desktop.run("xrandr", arguments); }
    // Returns at once if the state is already the wanted one. After an output change the unplug
    // test therefore waits first for ready to be left; otherwise it could take the old ready for
    // the new one.
    bool waitFor(State wanted, std::chrono::milliseconds timeout) {
        return desktop.waitUntil([&] { return state() == wanted; }, timeout);
    }
    // Dereferences the settled snapshot, so it may be called only once the coordinator has reached
    // ready.
    std::size_t settledDisplayCount() const {
        return coordinator->settledSnapshot().get()->signature.drawableDisplays().size();
    }

    X11TestDesktop desktop{{.outputs = "1024x768,1280x800"}};
    SystemUuidGenerator uuids;
    SystemClock clock;
    SystemProcessInformation processes;
    SimDisplays sleep{desktop.main()};  // the rig has no logind
    RecoveryDeadlineScheduler scheduler{clock, desktop.main(), uuids};
    // The callback turns a fatal report from the store into a test failure, whichever test is
    // running.
    ProjectStore store{
        VirtualProject::defaultProjects(), VirtualProject::defaultProjects().front().id,
        ProjectStore::Environment{clock, uuids, processes, [](const std::string&) { FAIL(); }}};
    testing::FakeDisplayWorkspace workspace{store};
    std::unique_ptr<SystemDisplays> displays;
    std::unique_ptr<SystemDisplayTopologyReader> reader;
    std::unique_ptr<SystemDisplayReconfigurationObserver> observer;
    std::shared_ptr<DisplayInventoryController> inventory;
    std::shared_ptr<DisplayCoordinator> coordinator;
};

TEST_F(X11DisplayStackTest, ReadsTheTwoOutputs) {
    const auto screens = displays->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].name, "DUMMY0");
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1024, 768));
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    // The tops line up in root coordinates, and this output is 32 pixels taller than the primary.
    // With y going up from the primary's bottom edge, it starts at 768 - 800 = -32.
    EXPECT_EQ(screens[1].frame, Rect(1024, -32, 1280, 800));
    EXPECT_EQ(screens[1].visibleFrame, screens[1].frame);
    EXPECT_EQ(screens[0].backingScale, 1);
    EXPECT_GT(screens[0].maximumRefreshRate, 0);
    const auto online = displays->onlineDisplays();
    ASSERT_TRUE(online);
    ASSERT_EQ(online->size(), 2u);
    EXPECT_EQ(online->at(0).displayID, screens[0].number);
    EXPECT_FALSE(online->at(0).uuid);  // dummy outputs have no EDID
}

TEST_F(X11DisplayStackTest, UnplugAndReplugSettleAndAnEdidKeepsItsIdentity) {
    const std::int32_t client = desktop.startClient("EdidSetter");
    ASSERT_TRUE(desktop.command(client, "edid\tDUMMY1\t" + hexOf(sampleEdid())));
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto online = displays->onlineDisplays();
        return online && online->size() == 2 && online->at(1).uuid.has_value();
    }));
    // Started only once the EDID has been read, so the first settled snapshot already has the
    // identity that is compared later.
    coordinator->start();
    ASSERT_TRUE(waitFor(State::ready, 3s));
    EXPECT_EQ(settledDisplayCount(), 2u);
    // DUMMY0 has no EDID: admitted for current-screen layouts only.
    EXPECT_EQ(
        coordinator->diagnostic().get(),
        "Current-screen layouts are available. Saved positions and arrangements are paused until connected "
        "displays can be identified.");
    // Looks a display up by its probe name, which for DUMMY1 is the monitor name from its EDID. It
    // gives nullopt if the display is absent or has no identity.
    const auto identityOf = [&](const std::string& name) -> std::optional<DisplayIdentityID> {
        for (const auto& display : coordinator->settledSnapshot().get()->signature.displays) {
            if (display.probe.name == name) return display.identity.identityID();
        }
        return std::nullopt;
    };
    const auto before = identityOf("Quorvane Test");
    ASSERT_TRUE(before);

    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return state() != State::ready; }, 2s));
    // Leaving ready and pausing geometry go together: frames that change while the outputs are in
    // flux fall inside the pause, which ends once the state is ready again.
    EXPECT_TRUE(store.geometryIsPaused().get());
    ASSERT_TRUE(waitFor(State::ready, 2s));
    EXPECT_EQ(settledDisplayCount(), 1u);
    EXPECT_FALSE(store.geometryIsPaused().get());

    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--mode", "1280x800", "--right-of", "DUMMY0"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return state() != State::ready; }, 2s));
    ASSERT_TRUE(waitFor(State::ready, 2s));
    EXPECT_EQ(settledDisplayCount(), 2u);
    // The identity is the one from before the unplug, although the display was missing from the
    // settled snapshot in between.
    EXPECT_EQ(identityOf("Quorvane Test"), before);
    desktop.quit(client);
}

TEST_F(X11DisplayStackTest, MirroredOutputsDoNotSettle) {
    coordinator->start();
    ASSERT_TRUE(waitFor(State::ready, 3s));
    // Two outputs showing one area.
    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--mode", "1024x768", "--same-as", "DUMMY0"}));
    // A mirrored pair is a topology issue, so the coordinator gives up on settling and waits.
    // Unlike after an unplug, geometry stays paused.
    ASSERT_TRUE(waitFor(State::waiting, 4s));
    EXPECT_EQ(coordinator->diagnostic().get(),
              "Display configuration did not settle. Waiting for another display event.");
    EXPECT_TRUE(store.geometryIsPaused().get());
}

// A dock along the bottom of the right output: its visible frame shrinks by the strut, the left one's
// does not, and a screen-parameters event announces it.
TEST_F(X11DisplayStackTest, ADockStrutShrinksOneVisibleFrame) {
    // Declared before the subscription so that it outlives it: the callback writes to this vector
    // through a reference.
    std::vector<DisplayEvent> events;
    auto subscription =
        displays->observeDisplayEvents([&](const DisplayEvent& event) { events.push_back(event); });
    ASSERT_TRUE(subscription);

    xcb_connection_t* connection = xcb_connect(desktop.session().display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto intern = [&](const char* name) {
        // The zero asks the server to create the atom if it does not exist yet. The reply is
        // allocated by xcb and belongs to the caller, so the atom is copied out before the free.
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    };
    const xcb_window_t dock = xcb_generate_id(connection);
    // The window covers y 770 to 800 and x 1024 to 2304, the same band that its strut reserves.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, dock, screen->root, 1024, 770, 1280, 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dockType = intern("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, dock, intern("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dockType);
    // The end values are inclusive: 1024 to 2303 are the 1280 columns of the right output.
    const std::uint32_t strut[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1024, 2303};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, dock, intern("_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    // Mapped last, because a window manager reads the type and the strut when it takes the window
    // on.
    xcb_map_window(connection, dock);
    // xcb buffers requests, and no reply is awaited after this point, so without the flush the map
    // request might never leave the process.
    xcb_flush(connection);

    // The area left runs from root y 0 to 770. Its bottom edge lies two pixels below the
    // primary's, at 768 - 770 = -2.
    const Rect shrunk(1024, -2, 1280, 770);  // bottom-left space: the primary's top is 768
    EXPECT_TRUE(desktop.waitUntil([&] {
        const auto screens = displays->screens();
        return screens.size() == 2 && screens[1].visibleFrame == shrunk;
    })) << "the visible frame did not shrink";
    EXPECT_EQ(displays->screens()[0].visibleFrame, displays->screens()[0].frame);
    // Searched for rather than compared with the first entry, since other events may be recorded
    // as well.
    EXPECT_NE(std::find(events.begin(), events.end(), DisplayEvent{}), events.end());
    xcb_disconnect(connection);
}

// Another client's dock with a strut far past every monitor beside a real one: every visible frame
// stays a part of its screen.
TEST_F(X11DisplayStackTest, AnOversizedStrutLeavesValidVisibleFrames) {
    const std::int32_t client = desktop.startClient("Dock");
    // The strut has two parts: left 5000 over y 0 to 799, which ends beyond the 2304 pixel wide
    // root, and bottom 30 under the right output. The first must be ignored without losing the
    // second.
    ASSERT_TRUE(desktop.open(
        client, {"Dock", Rect(1024, 770, 1280, 30), {"dock", "strut=5000:0:0:30:0:799:0:0:0:0:1024:2303"}}));
    // The bottom band is seen: the right screen's visible frame is 770 high.
    ASSERT_TRUE(desktop.waitUntil([&] {
        const auto screens = displays->screens();
        return screens.size() == 2 && screens[1].visibleFrame.size.height == 770;
    }));
    for (const auto& screen : displays->screens()) {
        SCOPED_TRACE(screen.name);
        EXPECT_GT(screen.visibleFrame.size.width, 0);
        EXPECT_GT(screen.visibleFrame.size.height, 0);
        EXPECT_TRUE(screen.frame.contains(screen.visibleFrame));
    }
    desktop.quit(client);
}

// A server too busy to answer at start: the displays, and the atoms they need, are read once it answers,
// without waiting for an event of their own.
TEST_F(X11DisplayStackTest, AFirstReadThatTimesOutIsTriedAgain) {
    const std::int32_t client = desktop.startClient("EdidSetter");
    ASSERT_TRUE(desktop.command(client, "edid\tDUMMY1\t" + hexOf(sampleEdid())));
    // Opened before the grab, because a grabbed server does not process other clients' requests
    // and the connection setup needs answers.
    auto connection = X11Connection::open(desktop.session().display(), 2s, true);
    ASSERT_TRUE(connection);
    desktop.grabServer(true);
    // The 200 ms limit makes the first read fail soon, while the grab is still held.
    const auto late = SystemDisplays::adopt(desktop.main(), uuids, std::move(connection).value(), 200ms);
    // A failed read is an error and not an empty list, so it cannot be mistaken for a desktop
    // without displays.
    EXPECT_FALSE(late->onlineDisplays());
    desktop.grabServer(false);
    // No output changes after the grab ends, so only a retry can fill the list. The uuid shows
    // that the EDID was read too, and not just the outputs.
    EXPECT_TRUE(desktop.waitUntil([&] {
        const auto online = late->onlineDisplays();
        return online && online->size() == 2 && online->at(1).uuid.has_value();
    })) << "the displays were not read again";
    desktop.quit(client);
}

}  // namespace
}  // namespace quorvane
