#pragma once
// The fixture most engine tests start from: an engine with the test classes
// registered and an empty message log, and the world ended and the log
// cleared again afterwards. Fixtures that need more call SetUp() first.
#include "TestClasses.h"

#include <gtest/gtest.h>

namespace enginetest {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLog();
        RegisterAll(eng);
    }
    void TearDown() override
    {
        eng.EndWorld();
        ResetLog();
    }
    engine::Engine eng;
};

}  // namespace enginetest
