#pragma once
// What every AI character family shares: the five property entries a
// placeable variant redeclares, the variant's precreate (its character id,
// attribute set and, for most families, no weapon from the level), the
// creation of a family's brain, and the rules a brain class keeps (its size
// class, the state ids it declares so that its saved games load).
//
// A variant is declared in its family's header with DECLARE_AI_VARIANT and
// defined in the family's source with DEFINE_AI_VARIANT (the five entries)
// or DEFINE_AI_VARIANT_PROPS (a table of its own).
#include "AI/AIBase.h"
#include "AI/AIBrain.h"
#include "Module/ClassRegistry.h"

#include <cstddef>
#include <cstdint>

// The size classes of the pools a brain is taken from.
constexpr size_t kBrainSizeClass = 512;
constexpr size_t kBossBrainSizeClass = 1024;

// Variant flags: whether the level's "Weapon" is cleared at precreate.
constexpr bool kVariantClearsWeapon = true;
constexpr bool kVariantKeepsWeapon = false;

// The five entries every variant redeclares: group 3 kept, the model of the
// variant (hidden; the editor shows it), skin and attribute set hidden,
// group 4 hidden.
#define AI_VARIANT_PROPERTIES(sModel) AI_VARIANT_PROPERTIES_WITH(sModel, PROPFLAG_GROUP3)

// The five entries with the "Properties" group's own flags.
#define AI_VARIANT_PROPERTIES_WITH(sModel, nGroupFlags)                                            \
    PropGroup("Properties", nGroupFlags),                                                          \
        PropString("ModelName", sModel,                                                            \
                   PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),         \
        PropString("SkinName", "", PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_HIDDEN),         \
        PropString("Attributes", "", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),                           \
        PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN)

// The attribute set of a family of the simple kind: the class name without
// its leading "C" ("CAICowA" -> "AICowA").
inline const char* VariantAttributeSet(const char* sClassName)
{
    return sClassName[0] == 'C' ? sClassName + 1 : sClassName;
}

// A family base's engine message: CAIBase's handling, then at a first update
// (unless restored from a saved game, which keeps the saved group) the
// family's alignment group -> CAIBase's answer.
inline uint32_t FamilyEngineMessage(CAIBase& ai, uint32_t msgId, void* pData, float fData,
                                    int32_t nAlignment)
{
    const uint32_t nResult = ai.CAIBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_FIRSTUPDATE && fData != 3.0f)
        ai.SetAlignment(nAlignment);
    return nResult;
}

// The variant's part of precreate, after its parent's handler: its id and
// attribute set again (whatever the level said) and, with bClearWeapon, no
// weapon kind from the level (the attribute set's "Weapon" still arms it).
void ApplyVariant(CAIBase& ai, int32_t nCharacterId, const char* sAttributeSet, bool bClearWeapon);

// The aggressive reaction of the fighters that give way when hurt: the
// generic reaction first -> 1 when it reacted; below half health a draw
// below "FleeDamageChance" -> the tactical mood's result (whatever the
// character's no-retreat flag says); else a character that was hit falls
// back -> 1 when that starts.
int GiveWayReactMoodAggressive(CAIBrain& brain);

// The start of a fight decision: the target an actor the character sees at
// all -> true with the attack mode chosen for it and *pfGap the gap between
// the two boxes; false (nothing chosen) otherwise.
bool ChooseFightAgainstTarget(CAIBrain& brain, float* pfGap);

// Starts the straight charge at the character's target (AITASK_CHARGE
// {0, 1, 0}, unforced) -> 0 without a target or when the task is refused.
int StartChargeAtTarget(CAIBase* pAI);

#define DECLARE_AI_VARIANT(Class, Family)                                                          \
    class Class : public Family {                                                                  \
    public:                                                                                        \
        Class();                                                                                   \
        uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;               \
    };                                                                                             \
    DECLARE_CLASS_RECORD(Class)

// The class record, constructor and precreate of a variant. The property
// table s_PropDefs_<Class> is written before it.
#define DEFINE_AI_VARIANT_BODY(Class, Family, nId, bClearWeapon, ConstructorExtra)                 \
    DEFINE_AI_VARIANT_BODY_WITH_SET(Class, Family, nId, VariantAttributeSet(#Class), bClearWeapon, \
                                    ConstructorExtra)

// As DEFINE_AI_VARIANT_BODY, with an attribute set not named after the class.
#define DEFINE_AI_VARIANT_BODY_WITH_SET(Class, Family, nId, sAttributeSet, bClearWeapon,           \
                                        ConstructorExtra)                                          \
    REGISTER_CLASS(Class, Family, 0, nullptr, nullptr)                                             \
    Class::Class()                                                                                 \
    {                                                                                              \
        m_nCharacterId = nId;                                                                      \
        m_sAttributeSet = sAttributeSet;                                                           \
        ConstructorExtra;                                                                          \
    }                                                                                              \
    uint32_t Class::OnEngineMessage(uint32_t msgId, void* pData, float fData)                      \
    {                                                                                              \
        const uint32_t nResult = Family::OnEngineMessage(msgId, pData, fData);                     \
        if (msgId != ENGMSG_PRECREATE)                                                             \
            return nResult;                                                                        \
        ApplyVariant(*this, nId, sAttributeSet, bClearWeapon);                                     \
        return 0;                                                                                  \
    }

#define DEFINE_AI_VARIANT(Class, Family, nId, sModel, bClearWeapon, ConstructorExtra)              \
    BEGIN_PROPERTIES(Class)                                                                        \
    AI_VARIANT_PROPERTIES(sModel),                                                                 \
        END_PROPERTIES DEFINE_AI_VARIANT_BODY(Class, Family, nId, bClearWeapon, ConstructorExtra)

// A variant with a brain of its own (not its family's).
#define DECLARE_AI_VARIANT_WITH_BRAIN(Class, Family)                                               \
    class Class : public Family {                                                                  \
    public:                                                                                        \
        Class();                                                                                   \
        uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;               \
        int CreateBrain() override;                                                                \
    };                                                                                             \
    DECLARE_CLASS_RECORD(Class)

// The five entries, the class record, constructor and precreate of a
// variant, and the creation of its own Brain in the aggressive mood.
#define DEFINE_AI_VARIANT_WITH_BRAIN(Class, Family, nId, sModel, Brain, ConstructorExtra)          \
    DEFINE_AI_VARIANT(Class, Family, nId, sModel, kVariantClearsWeapon, ConstructorExtra)          \
    int Class::CreateBrain()                                                                       \
    {                                                                                              \
        return CreateCharacterBrain<Brain>(*this, AIMOOD_AGGRESSIVE);                              \
    }

// Replaces the character's brain with a new Brain (built with the
// arguments) from the pools, attached and in its first mood -> 1; on any
// failure the character is left without a brain -> 0.
template <class Brain, class... Args>
int CreateCharacterBrain(CAIBase& ai, int32_t nFirstMood, Args... args)
{
    delete ai.m_pBrain;
    ai.m_pBrain = nullptr;
    Brain* pBrain = new Brain(args...);
    if (!pBrain)
        return 0;
    ai.m_pBrain = pBrain;
    if (!pBrain->Start(&ai, nullptr)) {
        delete pBrain;
        ai.m_pBrain = nullptr;
        return 0;
    }
    pBrain->SetMood(nFirstMood);
    return 1;
}

// A brain's state ids: its own from 29 up to kLastOwnState, and the one
// after them that the constructor leaves (no handlers). Every one of them
// must be known to the map, or a game saved in it does not load.
template <class Brain>
bool BrainDeclaresItsStates()
{
    for (int32_t n = BRAINSTATE_INITIAL + 1; n <= Brain::kStateAfterOwn; ++n)
        if (!Brain::IsKnownMappedState(n))
            return false;
    return true;
}

// Beside each brain class: it fits its pool's size class and names the state
// after its own ones (which its constructor declares).
#define CHECK_CHARACTER_BRAIN(Brain, nSizeClass)                                                   \
    static_assert(sizeof(Brain) <= (nSizeClass), #Brain " outgrows its pool's size class");        \
    static_assert(Brain::kStateAfterOwn > BRAINSTATE_INITIAL,                                      \
                  #Brain " numbers its own states from 29")
