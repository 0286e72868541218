// The engine object's title and its shut-down without an init.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace {

// The version counts hundredths, always shown with two digits after the point: 1234 gives "12.34"
// and 5 gives "0.05". A null name gives the engine's own name and version, not the version passed.
TEST(EngineTest, Titles) {
    struct Case {
        const char* name;
        int version;
        const char* title;
    } cases[] = {{"Lumeria", 100, "Lumeria 1.00"},
                 {"Lumeria", 5, "Lumeria 0.05"},
                 {"Lumeria", 1234, "Lumeria 12.34"},
                 {nullptr, 100, "Zephra Engine 0.41"}};
    for (const Case& c : cases) {
        char title[kMaxText];
        CEngine::FormatTitle(title, kMaxText, c.name, c.version);
        EXPECT_STREQ(title, c.title);
    }
}

// Shutdown on an engine that was never initialised must still return, leaving no exit request and
// empty statistics.
TEST(EngineTest, ShutdownIsSafeWithoutInit) {
    CEngine engine;
    engine.Shutdown();
    EXPECT_FALSE(engine.IsExitRequested());
    EXPECT_STREQ(engine.GetRunStatistics(), "");
}

}  // namespace
