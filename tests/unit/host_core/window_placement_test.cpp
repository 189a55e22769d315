#include "host/core/window_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using host::LogicalPosition;
using host::MonitorGeometry;

TEST(WindowPlacement, ACentredWindowGoesToTheMiddleOfThePrimaryMonitor) {
    struct Case {
        std::string name;
        std::vector<MonitorGeometry> monitors;
        host::LogicalSize window;
        std::optional<LogicalPosition> expected;
    };
    const std::vector<Case> cases{
        {"one screen", {{0, 0, 1920, 1080, true}}, {400, 220}, LogicalPosition{760, 430}},
        {"primary second, right of the first",
         {{0, 0, 1920, 1080, false}, {1920, 0, 2560, 1440, true}},
         {400, 220},
         LogicalPosition{1920 + 1080, 610}},
        {"primary last of three",
         {{0, 0, 1280, 1024, false}, {1280, 0, 1920, 1080, false}, {0, 1080, 1600, 900, true}},
         {400, 220},
         LogicalPosition{600, 1080 + 340}},
        {"primary left of and above the origin",
         {{0, 0, 1920, 1080, false}, {-1280, -200, 1280, 1024, true}},
         {400, 220},
         LogicalPosition{-1280 + 440, -200 + 402}},
        {"no monitor marked primary: the first",
         {{-1920, 0, 1920, 1080, false}, {0, 0, 1280, 1024, false}},
         {400, 220},
         LogicalPosition{-1920 + 760, 430}},
        {"an odd margin rounds towards the monitor's start", {{-1001, 0, 1001, 601, true}}, {400, 220},
         LogicalPosition{-1001 + 300, 190}},
        {"larger than the monitor both ways", {{100, 50, 800, 600, true}}, {1000, 700}, LogicalPosition{100, 50}},
        {"wider than the monitor only", {{100, 50, 800, 600, false}}, {1000, 220}, LogicalPosition{100, 50 + 190}},
        {"exactly the monitor's size", {{-800, 0, 800, 600, true}}, {800, 600}, LogicalPosition{-800, 0}},
        {"no monitors", {}, {400, 220}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto position = host::centre_on_primary_monitor(c.monitors, c.window);
        ASSERT_EQ(position.has_value(), c.expected.has_value()) << c.name;
        if (!position) continue;
        EXPECT_EQ(position->x, c.expected->x) << c.name;
        EXPECT_EQ(position->y, c.expected->y) << c.name;
    }
}

}  // namespace
