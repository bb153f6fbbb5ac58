#pragma once
// The arenas' data that the Golgotham's, the meat monster's and the fight
// table's tests share: the Golgotham's sections (a wave of cows per totem),
// the meat monster's model (its pieces' and arms' nodes, the animations of
// its level script with their keys) and its sections; the summoning talent.
#include "Talents/SpellDefs.h"

namespace chartest {

// The talent "SummonCreature" (made once, of one active phase of half a
// second), cast on the caster itself or at a target.
inline void SummonTalent(bool bOnTheCaster)
{
    CSpellDef* pDef = FindSpellDef("SummonCreature");
    if (!pDef) {
        pDef = new CSpellDef;
        pDef->m_sKey = "SummonCreature";
        InsertSpellDef(pDef);
    }
    pDef->m_nSpellType = bOnTheCaster ? SPELLTYPE_SELF : SPELLTYPE_TARGETING;
    if (pDef->m_nPhases == 0) {
        auto* pPhase = new CSpellDef::Phase;
        pPhase->m_nKind = PHASE_ACTIVE;
        pPhase->m_fLength = 0.5f;
        pDef->m_Phases.Insert(pPhase, ZLIST_BACK);
        pDef->m_nPhases = 1;
    }
}

inline const char kGolgothamButes[] =
    "[Golgotham]\nParent = \"Human\"\nAttackChance = 0.0f\nShieldDelay = 1.0f\n"
    "SunSummonGroup0 = \"CAICowA;CAICowA;CAICowA;CAICowA\"\n"
    "IllusionSummonGroup0 = \"CAICowA\"\nScienceSummonGroup0 = \"CAICowA\"\n"
    "DemonSummonGroup0 = \"CAICowA\"\nDeathSummonGroup0 = \"CAICowA\"\n"
    "TruthSummonGroup0 = \"CAICowA\"\n"
    "[GolgothamTrigger]\nParent = \"Golgotham\"\nSummonTrigger = \"Summoner\"\n"
    "[GolgothamEmpty]\nParent = \"Human\"\nAttackChance = 0.0f\n"
    // Values out of the ranges in which its fight ends.
    "[GolgothamShieldDelayHuge]\nParent = \"Golgotham\"\nShieldDelay = 1.0e30f\n"
    "[GolgothamShieldDelayBelow]\nParent = \"Golgotham\"\nShieldDelay = -3.0f\n";

inline const char kMeatModelText[] = "anim Idle 2.0 1 100 120 100\n"
                                     "anim IdleDown 2.0 1 100 40 100\n"
                                     "anim static_model 1.0 1 100 120 100\n"
                                     "anim Walk 1.0 1 100 120 100\n"
                                     "anim RecoilStart 0.5 0 100 120 100\n"
                                     "anim RecoilEnd 0.5 0 100 120 100\n"
                                     "anim Sink 0.5 0 100 120 100\n"
                                     "anim RaiseUp 0.5 0 100 120 100\n"
                                     "anim LeftHitStart 0.5 0 100 120 100\n"
                                     "anim LeftHitLoop 1.0 1 100 120 100\n"
                                     "anim LeftHitEnd 0.5 0 100 120 100\n"
                                     "key 0.2 FIRE\n"
                                     "anim RightHitStart 0.5 0 100 120 100\n"
                                     "anim RightHitLoop 1.0 1 100 120 100\n"
                                     "anim RightHitEnd 0.5 0 100 120 100\n"
                                     "key 0.2 FIRE\n"
                                     "anim FrontHitStart 0.5 0 100 120 100\n"
                                     "anim FrontHitLoop 1.0 1 100 120 100\n"
                                     "anim FrontHitEnd 0.5 0 100 120 100\n"
                                     "key 0.2 FIRE\n"
                                     "anim Death1 0.5 0 100 120 100\n"
                                     "anim Death2 1.0 1 100 120 100\n"
                                     "anim Death3 0.5 0 100 120 100\n"
                                     "anim LSwipeEnd 1.0 1 100 120 100\n"
                                     "anim LPoundEnd 1.0 1 100 120 100\n"
                                     "node Brain 0 200 0\n"
                                     "node Meat1 40 100 0\nnode Meat2 -40 100 0\n"
                                     "node Meat3 0 100 40\nnode Meat4 0 100 -40\n"
                                     "node Meat5 40 150 0\nnode Meat6 -40 150 0\n"
                                     "node Meat7 0 150 40\nnode Meat8 0 150 -40\n"
                                     "node LArT -90 60 50\nnode RArT 90 60 50\n";

// Three levels (the third without steps); variants of the delay divider,
// a level with a pause first, and a long pain for the regrowth's clock.
inline const char kMeatButes[] =
    "[MeatMonster]\nParent = \"Human\"\nLevel1 = \"Left 2; Right 3\"\n"
    "Level2 = \"Random; Left 1.5; Right 1.5; Wait 6\"\nLevel3 = \"Random\"\n"
    "MeatRegenerateTime = 5.0f\nMeatRegenerateEffect = \"Regrow\"\nIdleSoundChance = 1.0f\n"
    "[MeatHalf]\nParent = \"MeatMonster\"\nDelayDivider = 2.0f\n"
    "[MeatUndivided]\nParent = \"MeatMonster\"\nDelayDivider = 0.0f\n"
    "[MeatWait]\nParent = \"MeatMonster\"\nLevel1 = \"wait 6; LEFT 2 extra words\"\n"
    "Level2 = \"\"\n"
    // Values out of the ranges in which its fight ends.
    "[MeatHitPointsHuge]\nParent = \"MeatMonster\"\nMeatHitPoints = 1.0e30f\n"
    "[MeatHitPointsZero]\nParent = \"MeatMonster\"\nMeatHitPoints = 0.0f\n"
    "[MeatHitPointsBelow]\nParent = \"MeatMonster\"\nMeatHitPoints = -50.0f\n"
    "[MeatDeathPauseHuge]\nParent = \"MeatMonster\"\nDeathPauseTime = 1.0e30f\n"
    "[MeatDeathPauseBelow]\nParent = \"MeatMonster\"\nDeathPauseTime = -3.0f\n";

}  // namespace chartest
