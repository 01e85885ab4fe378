/*
 * Checks how system-wide shortcuts are grabbed, pressed and released, using a simulated desktop. A
 * registration has to pass the chord checks and a one-time start of the key system before it holds
 * a grab under a new id. A press is only posted to the main executor, so a handler runs when the
 * test pumps main. The registrar and the tests share the same simulated keys, so a failure has to
 * be set on them before the call that is meant to hit it.
 */
#include "shortcuts/GlobalShortcutRegistrar.h"

#include <gtest/gtest.h>

#include "ShortcutTestSupport.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"

namespace quorvane {
namespace {

using namespace shortcuttest;
using Failure = GlobalShortcutRegistrationFailure;

class RegistrarTest : public ::testing::Test, protected SimKeyboardFixture {
protected:
    SimHotKeys& keys() { return desktop.hotKeys(); }

    // A handler that counts its presses.
    GlobalShortcutHandler counting(int& count) {
        // The body is a coroutine that reaches count through the closure, so both the handler
        // object and the counter must stay alive until a posted press has run.
        return [&count]() -> Task<void> {
            ++count;
            co_return;
        };
    }

    GlobalShortcutRegistrar registrar{desktop.hotKeys(), main, uuids};
};

TEST_F(RegistrarTest, RefusesChordsInCheckOrderBeforeTheSystemIsAsked) {
    struct Case {
        const char* name;
        ShortcutChord chord;
        std::optional<Failure> failure;
        std::uint8_t grabbed = 0;
    };
    // Code 200 comes without modifiers too and still yields invalidChord, so the key code is
    // judged before the modifiers. Shift alone does not satisfy the modifier rule. Fn is refused
    // on a letter but dropped on F1, where the grab carries command only.
    const Case cases[] = {
        {"code 200 without modifiers", chord(200, {}), Failure::invalidChord()},
        {"shift only", chord(18, shift), Failure::missingModifier()},
        {"command and fn on a", chord(0, command | function, "a"), Failure::heldFn()},
        {"command and fn on F1", chord(122, command | function, "\uF704"), std::nullopt, hotkey::command},
        {"control option shift", chord(19, control | option | shift, "2"), std::nullopt,
         hotkey::control | hotkey::option | hotkey::shift},
        {"code without a key", chord(52, command, "x"), Failure::invalidChord()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases have already grabbed keys, so the count is compared with its value before
        // this call and not with zero.
        const int grabsBefore = keys().grabCount();
        int presses = 0;
        const auto result = registrar.registerShortcut(c.chord, counting(presses));
        if (c.failure) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.failure);
            // Checks that fail before the system never reach it.
            if (c.chord.keyCode != 52) {
                EXPECT_EQ(keys().grabCount(), grabsBefore);
            }
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(keys().grabs().back().modifiers, c.grabbed);
        }
    }
    // One start serves the whole table, however many registrations follow it.
    EXPECT_EQ(keys().startCount(), 1);
}

TEST_F(RegistrarTest, IdsAreUsedUpByFailedGrabsAndNeverReused) {
    keys().holdElsewhere(18, hotkey::control | hotkey::option);
    int presses = 0;
    const auto taken = registrar.registerShortcut(chord(18, control | option), counting(presses));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), Failure::conflict(-9878));
    EXPECT_EQ(registrar.liveCount(), 0u);
    // This failure covers a single grab: the registration after the next one succeeds again.
    keys().failGrabs(-3);
    EXPECT_EQ(registrar.registerShortcut(chord(19, control), counting(presses)).error(), Failure::system(-3));
    ASSERT_TRUE(registrar.registerShortcut(chord(20, control, "3"), counting(presses)));
    ASSERT_EQ(keys().grabs().size(), 1u);
    // Ids count from 1. The two failed grabs took 1 and 2, so the first grab that holds has 3.
    EXPECT_EQ(keys().grabs()[0].id, 3u);
}

TEST_F(RegistrarTest, AFailedStartFailsEveryLaterRegistrationWithoutUsingIds) {
    keys().failStart(-7);
    int presses = 0;
    EXPECT_EQ(registrar.registerShortcut(chord(18, command), counting(presses)).error(), Failure::system(-7));
    EXPECT_EQ(registrar.registerShortcut(chord(19, command, "2"), counting(presses)).error(),
              Failure::system(-7));
    // The second registration reports the same -7 without starting again, so a failed start is
    // final for this registrar.
    EXPECT_EQ(keys().startCount(), 1);
    EXPECT_EQ(keys().grabCount(), 0);
}

TEST_F(RegistrarTest, PressesRunTheHandlerUntilUnregistered) {
    auto capture = std::make_shared<CaptureLogSink>();
    const ScopedLogSink sink(capture);
    int presses = 0;
    const auto token = registrar.registerShortcut(chord(18, control | option), counting(presses));
    ASSERT_TRUE(token);
    EXPECT_TRUE(keys().press(18, hotkey::control | hotkey::option));
    EXPECT_EQ(presses, 0);  // never inside the platform's call
    main.runUntilIdle();
    EXPECT_EQ(presses, 1);

    // A press on its way when the registration goes runs nothing.
    keys().press(18, hotkey::control | hotkey::option);
    // The press is already queued on main, so a check made only when the press arrived would still
    // run the handler.
    registrar.unregister(*token);
    main.runUntilIdle();
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(keys().press(18, hotkey::control | hotkey::option));
    EXPECT_EQ(keys().unclaimedPresses(), 1);

    // Unknown and repeated unregistering does nothing and logs nothing.
    registrar.unregister(*token);
    registrar.unregister(GlobalShortcutRegistrationToken{uuids.makeRandom()});
    EXPECT_TRUE(capture->entries().empty());
}

TEST_F(RegistrarTest, ARefusedUngrabIsLoggedAndTheTokenIsDeadAnyway) {
    auto capture = std::make_shared<CaptureLogSink>();
    const ScopedLogSink sink(capture);
    int presses = 0;
    const auto token = registrar.registerShortcut(chord(18, command), counting(presses));
    keys().failUngrabs(5);
    registrar.unregister(*token);
    ASSERT_EQ(capture->entries().size(), 1u);
    // This is the registrar's first grab, hence ID 1; the 5 is the status set through failUngrabs.
    EXPECT_EQ(capture->entries()[0].message, "Could not unregister hotkey ID 1, status 5");
    EXPECT_EQ(registrar.liveCount(), 0u);
}

TEST_F(RegistrarTest, ReleasingTheRegistrarUngrabsEverything) {
    int presses = 0;
    {
        // A second registrar in its own scope lets the test destroy it while a press is still
        // queued. The counter lives outside the scope, so it can be read afterwards.
        GlobalShortcutRegistrar other(desktop.hotKeys(), main, uuids);
        ASSERT_TRUE(other.registerShortcut(chord(21, command, "4"), counting(presses)));
        keys().press(21, hotkey::command);
    }
    main.runUntilIdle();
    EXPECT_TRUE(keys().grabs().empty());
    EXPECT_EQ(presses, 0);
}

TEST(GlobalShortcutRegistrationFailureTest, MessagesAndEquality) {
    EXPECT_EQ(Failure::conflict(-9878).message(), "The shortcut is taken by another application.");
    EXPECT_EQ(Failure::system(2).message(), "The X server refused the key grab (error 2).");
    EXPECT_EQ(Failure::unsupportedKey(7).message(),
              "Quorvane does not have a key-code mapping for number 7.");
    EXPECT_EQ(Failure::missingModifier().message(),
              "This shortcut has no Ctrl, Alt or Super, so Quorvane does not register it. Re-record this "
              "shortcut.");
    // The kind takes part in equality: the same number 3 as a conflict and as a system error must
    // differ.
    EXPECT_NE(Failure::conflict(3), Failure::system(3));
    const GlobalShortcutDiagnostic a{Uuid{{1}}, ProjectID{"p"}, "P", chord(18, command), Failure::heldFn()};
    GlobalShortcutDiagnostic b = a;
    // The two diagnostics now differ in the id alone, which has to be enough to make them unequal.
    b.id = Uuid{{2}};
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quorvane
