#include "Characters/AIDevilBrain.h"

#include "Framework/SaveGuard.h"
#include "Module/EngineInterface.h"
#include "Talents/SpellInst.h"
#include "Talents/SpellShellServices.h"

namespace {

constexpr char kSource[] = "AIDevilBrain";
constexpr char kGlyphTalent[] = "DemonstrikeGlyph";
// The glyph lies this far above the bottom of the devil's box.
constexpr float kGlyphLift = 2.0f;
// Devil B's bands: the talent beyond its fists' reach and short of the far
// band, the fists within the reach.
constexpr float kDevilBFarBand = 192.0f;
constexpr float kDevilBFistReach = 10.0f;

}  // namespace

// ---- Every devil -----------------------------------------------------------------------

int CAIDevilBrain::React()
{
    CAIBase* pAI = m_pAI;
    if (!pAI)
        return 0;
    if (ReactInMood())
        return 1;
    if (!m_pAI)
        return 1;
    if (pAI->m_bWasHit && pAI->m_HitTimer.GetElapsed() < 0.5f && pAI->m_bCanFeelPain && BeginPain())
        return 1;
    // Unlike the generic reaction, any current task, ended or not, is
    // waited for.
    if (pAI->m_pCurTask)
        return 0;
    SetMood(m_nMood);
    return 1;
}

int CAIDevilBrain::BeginFightMood()
{
    if (!CAIBrain::BeginMoodAggressive())
        return 0;
    m_pAI->m_bRun = 1;
    return EnterState(DEVILSTATE_FIGHT);
}

void CAIDevilBrain::AdvanceAndFightOn()
{
    if (BeginAdvance()) {
        BeginMoodAggressive();
        return;
    }
    if (!BeginChase())
        BeginMoodAggressive();
}

// ---- A: glyphs, blows and steps back -------------------------------------------------

CAIDevilABrain::CAIDevilABrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(DEVILSTATE_FIGHT, &CAIDevilABrain::Fight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIDevilABrain::BeginMoodAggressive()
{
    return BeginFightMood();
}

int CAIDevilABrain::LayGlyph()
{
    CAIBase* pAI = m_pAI;
    if (!pAI || !g_pEngine)
        return 0;
    Vector vPos{};
    Vector vDims{};
    g_pEngine->GetPosition(pAI->m_hObject, &vPos);
    g_pEngine->GetExtents(pAI->m_hObject, &vDims);
    vPos.y = vPos.y - vDims.y + kGlyphLift;
    BaseClass* pObject = SpawnTalentObject("CSpellInst", vPos, kSource, 112);
    CSpellInst* pGlyph = pObject ? CSpellInst::FromHandle(pObject->m_hObject) : nullptr;
    if (!pGlyph)
        return 0;
    if (!pGlyph->Setup(kGlyphTalent, pAI->m_hObject, pAI->m_hObject, 0, &vPos, false)) {
        // Tried again at the next decision.
        g_pEngine->DeleteObject(pGlyph->m_hObject);
        return 0;
    }
    pGlyph->StartCast();
    m_GlyphTimer.Start(pAI->GetAttributeFloat("NextGlyphTime", 5.0f));
    return 1;
}

void CAIDevilABrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    float fGap = 0.0f;
    if (m_nState != DEVILSTATE_FIGHT || !ChooseFightAgainstTarget(*this, &fGap))
        return;
    if (fGap > pAI->GetAttributeLength("GlyphRange", 100.0f)) {
        if (m_GlyphTimer.IsDone())
            LayGlyph();
        else if (!BeginAdvance())
            BeginChase();
        return;
    }
    if (m_AttackTimer.IsDone() && fGap <= pAI->GetAttributeLength("FistMaxRange", 10.0f)) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
        // A blow, then a step back, then a blow again.
        if (m_bJustAttacked) {
            if (BeginFallBack())
                m_bJustAttacked = 0;
        } else if (BeginAttack()) {
            m_bJustAttacked = 1;
        }
        return;
    }
    if (!BeginCircle())
        BeginChase();
}

bool CAIDevilABrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    m_GlyphTimer.Save(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bJustAttacked));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIDevilABrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 183);
    m_GlyphTimer.Load(hRead);
    m_bJustAttacked = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 188);
    return true;
}

// ---- B: talent and fists ------------------------------------------------------------------

CAIDevilBBrain::CAIDevilBBrain()
{
    if (s_StateMap.BeginFill()) {
        s_StateMap.Set(DEVILSTATE_FIGHT, &CAIDevilBBrain::Fight, nullptr);
        s_StateMap.DeclareStates(kStateAfterOwn + 1);
    }
    m_nState = kStateAfterOwn;
}

int CAIDevilBBrain::BeginMoodAggressive()
{
    return BeginFightMood();
}

void CAIDevilBBrain::Fight()
{
    if (React())
        return;
    CAIBase* pAI = m_pAI;
    float fGap = 0.0f;
    if (m_nState != DEVILSTATE_FIGHT || !ChooseFightAgainstTarget(*this, &fGap))
        return;
    pAI->m_fMinAttackRange = kDevilBFistReach;
    if (fGap >= kDevilBFarBand) {
        if (!BeginAdvance())
            BeginChase();
        return;
    }
    if (fGap > pAI->m_fMinAttackRange) {
        if (!m_AttackTimer.IsDone()) {
            AdvanceAndFightOn();
            return;
        }
        pAI->SelectAttackMode(ATTACKMODE_TALENT);
        if (BeginAttack())
            m_bJustAttacked = 1;
        else
            BeginMoodAggressive();
        return;
    }
    if (m_AttackTimer.IsDone()) {
        pAI->SelectAttackMode(ATTACKMODE_FIST);
        if (BeginAttack()) {
            m_bJustAttacked = 1;
            return;
        }
    }
    if (!m_bJustAttacked) {
        BeginMoodAggressive();
        return;
    }
    if (BeginFallBack()) {
        m_bJustAttacked = 0;
        return;
    }
    AdvanceAndFightOn();
}

bool CAIDevilBBrain::Save(MessageHandle hWrite, uint32_t dwFlags)
{
    if (!CAIBrain::Save(hWrite, dwFlags))
        return false;
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bJustAttacked));
    WriteSaveGuard(hWrite);
    return true;
}

bool CAIDevilBBrain::Load(MessageHandle hRead, uint32_t dwFlags)
{
    if (!CAIBrain::Load(hRead, dwFlags))
        return false;
    ReadSaveGuard(hRead, kSource, 319);
    m_bJustAttacked = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 323);
    return true;
}
