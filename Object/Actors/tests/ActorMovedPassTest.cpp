// Every actor is in the shell's moved pass for as long as it lives, in
// construction order.
#include "Actors/Actor.h"
#include "Framework/MovedPass.h"

#include <gtest/gtest.h>

namespace {

bool InPass(const CQelBase* pObject)
{
    return g_MovedPass.GetGroup(MOVEDPASS_ACTORS).Find(const_cast<CQelBase*>(pObject)) != nullptr;
}

TEST(ActorMovedPass, ActorsJoinAtConstructionAndLeaveAsTheyGo)
{
    const int nBefore = g_MovedPass.GetGroup(MOVEDPASS_ACTORS).GetCount();
    {
        CActor first;
        CActor second;
        EXPECT_TRUE(InPass(&first));
        EXPECT_TRUE(InPass(&second));
        EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_ACTORS).Last()->m_Value,
                  static_cast<CQelBase*>(&second));
        EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_TALENTS).Find(&first), nullptr);
    }
    EXPECT_EQ(g_MovedPass.GetGroup(MOVEDPASS_ACTORS).GetCount(), nBefore);
}

}  // namespace
