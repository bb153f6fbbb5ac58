#include "Characters/AIZombie.h"

#include "Characters/AIZombieBrain.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kZombieModel[] = "models\\monsters\\zombie_1.abc";
constexpr char kZombieMasterModel[] = "models\\monsters\\zmaster_1.abc";
// The difficulty on which zombie A also casts "Imprison".
constexpr int32_t kHardDifficulty = 2;

}  // namespace

// Both families hide the arsenal group.
BEGIN_PROPERTIES(CAIZombie)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIZombie, CAIBase, 0, nullptr, nullptr)

        CAIZombie::CAIZombie()
{
    m_bNoRetreat = 1;
}

uint32_t CAIZombie::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

int CAIZombie::CreateBrain()
{
    return CreateCharacterBrain<CAIZombieBrain>(*this, AIMOOD_AGGRESSIVE);
}

BEGIN_PROPERTIES(CAIZombieA)
AI_VARIANT_PROPERTIES(kZombieModel), END_PROPERTIES
    REGISTER_CLASS(CAIZombieA, CAIZombie, 0, nullptr, nullptr)

        CAIZombieA::CAIZombieA()
{
    m_nCharacterId = 66;
    m_sAttributeSet = VariantAttributeSet("CAIZombieA");
}

// A restored zombie A adds the talent here too; the saved talent list read
// after it replaces the list, so it is still there once.
uint32_t CAIZombieA::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIZombie::OnEngineMessage(msgId, pData, fData);
    if (msgId != ENGMSG_PRECREATE)
        return nResult;
    if (AIDifficultyLevel() == kHardDifficulty)
        SetTalentUse("Imprison", 0.5f, 0.0f);
    ApplyVariant(*this, 66, "AIZombieA", kVariantClearsWeapon);
    return 0;
}

DEFINE_AI_VARIANT(CAIZombieB, CAIZombie, 67, kZombieModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIZombieC, CAIZombie, 68, kZombieModel, kVariantClearsWeapon, (void)0)
DEFINE_AI_VARIANT(CAIZombieD, CAIZombie, 69, kZombieModel, kVariantClearsWeapon, (void)0)

BEGIN_PROPERTIES(CAIZombieMaster)
PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), END_PROPERTIES
    REGISTER_CLASS(CAIZombieMaster, CAIBase, 0, nullptr, nullptr)

        CAIZombieMaster::CAIZombieMaster()
{
    m_bNoRetreat = 1;
}

uint32_t CAIZombieMaster::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    return FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_EVIL);
}

DEFINE_AI_VARIANT(CAIZombieMasterA, CAIZombieMaster, 70, kZombieMasterModel, kVariantClearsWeapon,
                  (void)0)
