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
    // A probe at pos with half sizes dims (physics worlds).
    ObjHandle SpawnProbe(Vector pos, Vector dims, uint32_t flags, int16_t type = OBJTYPE_PLAIN)
    {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        rec.m_vPos = pos;
        rec.m_dwFlags = flags;
        rec.m_nObjectType = type;
        const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        eng.SetExtents(h, dims);
        return h;
    }
    Vector Pos(ObjHandle h)
    {
        Vector v;
        eng.GetPosition(h, &v);
        return v;
    }
    Vector Vel(ObjHandle h)
    {
        Vector v;
        eng.GetVelocity(h, &v);
        return v;
    }
    engine::Engine eng;
};

}  // namespace enginetest
