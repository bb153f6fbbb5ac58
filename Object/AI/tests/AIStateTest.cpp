// CAIState: dispatch through a class's state map with the parent's map as
// fall-back, save and load of the state and its owner, refused state ids,
// and pooled memory handed out again for the next state of the same size.
#include "AI/AIState.h"

#include "World/tests/TriggerFixture.h"

#include <ObjectBank.h>

namespace trigger_fixture {
namespace {

// A state class with a map: state 1 has handlers, state 2 none; ids 0..3
// are known.
class TestBrainState : public CAIState {
    DECLARE_STATE_MAP(TestBrainState, CAIState)
public:
    TestBrainState()
    {
        if (s_StateMap.BeginFill()) {
            s_StateMap.Set(1, &TestBrainState::UpdateOne, &TestBrainState::ExitOne);
            s_StateMap.DeclareStates(4);
        }
    }
    void UpdateOne() { ++m_nUpdates; }
    void ExitOne() { ++m_nExits; }
    int m_nUpdates = 0;
    int m_nExits = 0;
};

// A character state on the brain state's map: its own state 2 handler, the
// rest from its parent.
class TestCharacterState : public TestBrainState {
    DECLARE_STATE_MAP(TestCharacterState, TestBrainState)
public:
    TestCharacterState()
    {
        if (s_StateMap.BeginFill())
            s_StateMap.Set(2, &TestCharacterState::UpdateTwo, nullptr);
    }
    void UpdateTwo() { m_nUpdates += 10; }
};

TEST(AIState, BaseOperations)
{
    CAIState state;
    EXPECT_EQ(state.IsAttached(), 0);
    EXPECT_EQ(state.IsDone(), 1);
    EXPECT_EQ(state.Succeeded(), 1);
    auto* pAI = reinterpret_cast<CAIBase*>(&state);  // only stored, never used
    EXPECT_EQ(state.Start(pAI, nullptr), 1);
    EXPECT_EQ(state.IsAttached(), 1);
    state.End();
    EXPECT_EQ(state.m_pAI, nullptr);
}

TEST(AIState, DispatchRunsTheEntryOrTheParentsAndNothingOutsideTheMap)
{
    TestCharacterState state;
    state.m_nState = 1;  // the parent's handler
    state.UpdateState();
    EXPECT_EQ(state.m_nUpdates, 1);
    state.SetState(2);  // exit of state 1 runs
    EXPECT_EQ(state.m_nExits, 1);
    state.UpdateState();  // its own handler
    EXPECT_EQ(state.m_nUpdates, 11);
    const int32_t nSize = TestBrainState::s_StateMap.Size();
    state.m_nState = 3;  // a null entry in both maps
    state.UpdateState();
    state.m_nState = 100000;  // far outside: nothing, and the map does not grow
    state.UpdateState();
    state.ExitState();
    EXPECT_EQ(state.m_nUpdates, 11);
    EXPECT_EQ(TestBrainState::s_StateMap.Size(), nSize);
}

TEST(AIState, DeletedStatesGoBackToTheirSizeClassPool)
{
    auto* pFirst = new TestBrainState;
    ASSERT_NE(pFirst, nullptr);
    void* pBlock = pFirst;
    delete pFirst;
    // The next state of the same size class gets the same block.
    auto* pSecond = new TestCharacterState;
    EXPECT_EQ(static_cast<void*>(pSecond), pBlock);
    EXPECT_EQ(SizeClassOf(sizeof(TestBrainState)), SizeClassOf(sizeof(TestCharacterState)));
    delete pSecond;
}

class AIStateSaves : public TriggerFixture {};

TEST_F(AIStateSaves, StateAndOwnerComeBackAndAGoneOwnerOrAnUnknownIdDoNot)
{
    auto* pAI =
        CAIBase::FromHandle(Make("CAIBase", "Guard", "", {300.0f, 50.0f, 300.0f})->m_hObject);
    ASSERT_NE(pAI, nullptr);
    BaseClass* pPlain = Make("TestOther", "Plain");
    TestBrainState saved;
    saved.Start(pAI, nullptr);
    saved.m_nState = 3;

    auto roundTrip = [&](TestBrainState& from, ObjHandle hOwnerOverride, int32_t nState,
                         TestBrainState* pInto) {
        const MessageHandle h = NewMessage();
        m_Engine.WriteDWord(h, static_cast<uint32_t>(nState));
        m_Engine.WriteObject(h, hOwnerOverride);
        m_Engine.ResetReadPos(h);
        const bool bOk = pInto->Load(h, 0);
        m_Engine.ReleaseMessage(h);
        (void)from;
        return bOk;
    };

    // The stored form: the state id, then the owner.
    const MessageHandle h = NewMessage();
    ASSERT_TRUE(saved.Save(h, 0));
    m_Engine.ResetReadPos(h);
    EXPECT_EQ(m_Engine.ReadDWord(h), 3u);
    EXPECT_EQ(m_Engine.ReadObject(h), pAI->m_hObject);
    m_Engine.ResetReadPos(h);
    TestBrainState loaded;
    EXPECT_TRUE(loaded.Load(h, 0));
    m_Engine.ReleaseMessage(h);
    EXPECT_EQ(loaded.m_nState, 3);
    EXPECT_EQ(loaded.m_pAI, pAI);

    TestBrainState other;
    EXPECT_TRUE(roundTrip(saved, pPlain->m_hObject, 1, &other));
    EXPECT_EQ(other.m_pAI, nullptr);  // not an AI character
    m_Engine.ClearConsoleLines();
    EXPECT_FALSE(roundTrip(saved, pAI->m_hObject, 77, &other));
    EXPECT_EQ(other.m_nState, 1);
    EXPECT_TRUE(m_Engine.ConsoleHas("unknown state 77"));

    // An owner that is gone loads as none.
    const MessageHandle hGone = NewMessage();
    ASSERT_TRUE(saved.Save(hGone, 0));
    m_Engine.DeleteObject(pAI->m_hObject);
    m_Engine.RunFrame();
    m_Engine.ResetReadPos(hGone);
    TestBrainState orphan;
    EXPECT_TRUE(orphan.Load(hGone, 0));
    m_Engine.ReleaseMessage(hGone);
    EXPECT_EQ(orphan.m_pAI, nullptr);
    saved.End();
}

}  // namespace
}  // namespace trigger_fixture
