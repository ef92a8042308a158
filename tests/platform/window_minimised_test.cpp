// Whether the game window is minimised, from what each window manager tells
// of a window it does not show (as seen under Xvfb): a window on another
// workspace or shaded is not minimised, whatever WM_STATE says.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/window/WindowState.h"

namespace platform::window {
namespace {

struct Case {
  const char* name;
  HiddenSigns signs;
  bool minimised;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Signs: states told by the window manager, iconic, hidden, shaded.
const Case kCases[] = {
    {"OpenboxMinimised", {true, true, true, false}, true},
    // fluxbox tells the hidden state before it marks the window iconic.
    {"FluxboxMinimisedNotYetIconic", {true, false, true, false}, true},
    {"OpenboxOnAnotherWorkspace", {true, true, false, false}, false},
    {"OpenboxShaded", {true, true, false, true}, false},
    {"MetacityShadedToldHidden", {true, true, true, true}, false},
    {"Xfwm4OnAnotherWorkspace", {true, false, false, false}, false},
    {"TwmMinimised", {false, true, false, false}, true},
    // A hidden state left on the window by a window manager that told states, now gone.
    {"TwmShownWithAStateLeftBehind", {false, false, true, false}, false},
};

class Minimised : public ::testing::TestWithParam<Case> {};

TEST_P(Minimised, OnlyAMinimisedWindow) { EXPECT_EQ(MinimisedBy(GetParam().signs), GetParam().minimised); }

INSTANTIATE_TEST_SUITE_P(WindowManagers, Minimised, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::window
