// State maps: dispatch of update and exit through the class's own map, the
// fall-back to the parent's map, a class whose base has no map, state
// changes, filling once, and which ids a saved game may restore.
#include "Framework/BaseState.h"
#include "tests/EngineTestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_Calls;
int g_nParentFills = 0;

class StateParent : public CBaseState {
    DECLARE_STATE_MAP(StateParent, CBaseState)
public:
    StateParent()
    {
        if (s_StateMap.BeginFill()) {
            ++g_nParentFills;
            s_StateMap.Set(1, &StateParent::P1, &StateParent::PExit1);
            s_StateMap.Set(2, &StateParent::P2, nullptr);
        }
    }
    void P1() { g_Calls.push_back("P1"); }
    void PExit1() { g_Calls.push_back("PExit1"); }
    void P2() { g_Calls.push_back("P2"); }
};

class StateChild : public StateParent {
    DECLARE_STATE_MAP(StateChild, StateParent)
public:
    StateChild()
    {
        if (s_StateMap.BeginFill()) {
            s_StateMap.Set(1, &StateChild::C1, nullptr);
            s_StateMap.Set(3, &StateChild::C3, &StateChild::CExit3);
        }
    }
    void C1() { g_Calls.push_back("C1"); }
    void C3() { g_Calls.push_back("C3"); }
    void CExit3() { g_Calls.push_back("CExit3"); }
};

// A map of its own over CBaseState, whose map is empty.
class StateLone : public CBaseState {
    DECLARE_STATE_MAP(StateLone, CBaseState)
public:
    StateLone()
    {
        if (s_StateMap.BeginFill())
            s_StateMap.DeclareStates(3);
    }
};

// No map at all.
class StateNoMap : public CBaseState {};

std::vector<std::string> RunUpdate(CBaseState& s, int nState)
{
    g_Calls.clear();
    s.m_nState = nState;
    s.UpdateState();
    return g_Calls;
}
std::vector<std::string> RunExit(CBaseState& s, int nState)
{
    g_Calls.clear();
    s.m_nState = nState;
    s.ExitState();
    return g_Calls;
}

using Calls = std::vector<std::string>;

TEST(BaseState, OwnEntriesFirstThenTheParentsMap)
{
    StateChild child;
    StateParent parent;
    StateLone lone;
    struct Case {
        CBaseState* pObject;
        const char* sWho;
        int nState;
        Calls update;
        Calls exit;
    };
    const Case cases[] = {
        {&child, "child", 0, {}, {}},
        {&child,
         "child",
         1,
         {"C1"},
         {"PExit1"}},                      // own update; empty exit falls back to the parent
        {&child, "child", 2, {"P2"}, {}},  // only the parent has state 2
        {&child, "child", 3, {"C3"}, {"CExit3"}},
        {&child, "child", 7, {}, {}},  // outside every map
        {&child, "child", -1, {}, {}},
        {&parent, "parent", 1, {"P1"}, {"PExit1"}},
        {&parent, "parent", 3, {}, {}},  // the child's state means nothing to the parent
        {&lone, "lone", 1, {}, {}},      // base without a map: nothing is called
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunUpdate(*c.pObject, c.nState), c.update) << c.sWho << " state " << c.nState;
        EXPECT_EQ(RunExit(*c.pObject, c.nState), c.exit) << c.sWho << " state " << c.nState;
    }
    // Looking up ids outside the map does not grow it.
    EXPECT_EQ(StateChild::s_StateMap.Size(), 4);
    EXPECT_EQ(StateParent::s_StateMap.Size(), 3);
}

TEST(BaseState, ChangeExitsTheOldStateThenStoresTheNewOne)
{
    StateChild child;
    child.m_nState = 3;
    g_Calls.clear();
    child.SetState(1);
    EXPECT_EQ(g_Calls, Calls({"CExit3"}));
    EXPECT_EQ(child.m_nState, 1);
    g_Calls.clear();
    child.SetState(0);
    EXPECT_EQ(g_Calls, Calls({"PExit1"}));
    EXPECT_EQ(child.m_nState, 0);
}

TEST(BaseState, MapIsFilledOnceByTheFirstConstructor)
{
    StateParent a;
    const int nFills = g_nParentFills;
    StateParent b;
    StateChild c;  // builds a StateParent part too
    EXPECT_EQ(g_nParentFills, nFills);
    EXPECT_EQ(nFills, 1);
}

TEST(BaseState, KnownStatesComeFromTheMapsOfTheClassLine)
{
    StateChild child;
    StateParent parent;
    StateLone lone;
    StateNoMap nomap;
    struct Case {
        const CBaseState* pObject;
        const char* sWho;
        int nState;
        bool bKnown;
    };
    const Case cases[] = {
        {&child, "child", 0, true},
        {&child, "child", 3, true},
        {&child, "child", 4, false},
        {&child, "child", -1, false},
        {&parent, "parent", 2, true},
        {&parent, "parent", 3, false},
        {&lone, "lone", 2, true},
        {&lone, "lone", 3, false},
        {&nomap, "no map", 0, true},
        {&nomap, "no map", 255, true},
        {&nomap, "no map", 256, false},
        {&nomap, "no map", -5, false},
        {&child, "child", 0x7FFFFFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pObject->IsKnownState(c.nState), c.bKnown) << c.sWho << " state " << c.nState;
}

TEST(BaseState, SaveAndLoadRefuseAnIdTheClassDoesNotKnow)
{
    engine::Engine eng;
    const engine_test::EngineScope scope(&eng);
    MessageHandle hMsg = 0;
    ASSERT_EQ(static_cast<EngineServer&>(eng).Utility()->NewMessage(&hMsg, 64), 0u);

    StateChild saved;
    saved.m_nState = 3;
    saved.SaveState(hMsg);
    eng.WriteDWord(hMsg, 1000000);  // an id no map knows
    eng.WriteDWord(hMsg, 0xFFFFFFFFu);
    eng.ResetReadPos(hMsg);

    StateChild loaded;
    EXPECT_TRUE(loaded.LoadState(hMsg));
    EXPECT_EQ(loaded.m_nState, 3);
    int32_t nRefused = 0;
    EXPECT_FALSE(loaded.LoadState(hMsg, &nRefused));
    EXPECT_EQ(nRefused, 1000000);
    EXPECT_EQ(loaded.m_nState, 3);  // unchanged
    EXPECT_FALSE(loaded.LoadState(hMsg, &nRefused));
    EXPECT_EQ(nRefused, -1);
    EXPECT_EQ(StateChild::s_StateMap.Size(), 4);  // nothing grew

    eng.ReleaseMessage(hMsg);
}

}  // namespace
