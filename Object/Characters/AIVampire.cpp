#include "Characters/AIVampire.h"

#include "Characters/AIVampireBrain.h"
#include "Module/EngineInterface.h"

namespace {

// Stair steps, gravity, touch notices, solidity to objects and the shadow.
constexpr uint32_t kGhostClearedFlags = OBJFLAG_STAIRSTEP | OBJFLAG_GRAVITY | OBJFLAG_TOUCHNOTIFY |
                                        OBJFLAG_OBJECTSOLID | OBJFLAG_SHADOW;
static_assert(kGhostClearedFlags == 0x72002u);

}  // namespace

// The family hides the arsenal group of every vampire.
BEGIN_PROPERTIES(CAIVampire)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIVampire, CAIBase, 0, nullptr, nullptr)

        CAIVampire::CAIVampire()
{
    // A level may still change both ("CanBeAttacked", "Invulnerable").
    m_bCanBeAttacked = 0;
    m_bInvulnerable = 1;
}

uint32_t CAIVampire::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_GOOD);
    switch (msgId) {
    case ENGMSG_FIRSTUPDATE:
        // Fresh or restored: a ghost out of the damage list. A fresh one
        // gets a whole life; a restored one the rest of the life it was
        // saved with (a record without it: a whole life).
        if (g_pEngine)
            g_pEngine->SetObjFlags(m_hObject,
                                   g_pEngine->GetObjFlags(m_hObject) & ~kGhostClearedFlags);
        m_Damage.RemoveFromList();
        if (fData != 3.0f || !m_bLifeRestored)
            m_LifeTimer.Start(GetAttributeFloat("TimeToLive", 30.0f));
        m_bLifeRestored = false;
        break;
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData); hWrite && g_pEngine)
            m_LifeTimer.Save(hWrite);
        break;
    case ENGMSG_LOAD:
        if (nResult == 0)
            m_bLifeRestored = m_LifeTimer.LoadAppended(EngineDataToHandle(pData));
        break;
    default: break;
    }
    return nResult;
}

int CAIVampire::CreateBrain()
{
    return CreateCharacterBrain<CAIVampireBrain>(*this, AIMOOD_AGGRESSIVE);
}

void CAIVampire::Update()
{
    CAIBase::Update();
    if (m_LifeTimer.IsDone() && g_pEngine)
        g_pEngine->DeleteObject(m_hObject);
}

DEFINE_AI_VARIANT(CAIVampireA, CAIVampire, 60, "models\\monsters\\svampire.abc",
                  kVariantClearsWeapon, (void)0)
