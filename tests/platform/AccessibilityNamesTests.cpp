#include <gtest/gtest.h>

#include <string_view>

#include "platform/AccessibilityNames.h"

// Every attribute the system reads or writes reads as words in steps, views and logs, never as the name
// of another desktop's accessibility interface.
namespace quorvane {
namespace {

TEST(AccessibilityNamesTest, EveryAttributeReadsAsWords) {
    namespace attribute = ax::attribute;
    for (const std::string_view name :
         {attribute::windows, attribute::focusedWindow, attribute::frontmost, attribute::role,
          attribute::subrole, attribute::title, attribute::identifier, attribute::document,
          attribute::minimized, attribute::focused, attribute::main, attribute::position, attribute::size,
          attribute::fullScreen, attribute::maximized, attribute::enhancedUserInterface})
        EXPECT_FALSE(ax::words(name).starts_with("AX")) << name;
    EXPECT_EQ(ax::words(attribute::maximized), "maximised state");
}

}  // namespace
}  // namespace quorvane
