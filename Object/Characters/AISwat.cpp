#include "Characters/AISwat.h"

#include "Characters/AISwatBrain.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Framework/WorldStartResets.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "Player/Weapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr char kSource[] = "AISwat";
constexpr char kSwatModel[] = "models\\characters\\manswat_1.abc";
// The grenadiers A and B speak with the lines of their own sound sets.
constexpr char kGrenadierSoundBase[] = "swatgrenadier_1";
constexpr uint32_t kPreloadCached = 1;
// The longest line a load restores, in seconds: a saved time left above it
// is damage.
constexpr float kLongestRestoredLine = 60.0f;

constexpr uint32_t kWatchTalentsAndGun = kSwatWatchesTalents | kSwatWatchesGun;

constexpr SwatVariant kWatchesNothing{0, nullptr};
constexpr SwatVariant kWatchesTalents{kSwatWatchesTalents, nullptr};
constexpr SwatVariant kWatchesTalentsAndGun{kWatchTalentsAndGun, nullptr};
constexpr SwatVariant kGrenadierWatchesTalents{kSwatWatchesTalents, kGrenadierSoundBase};
constexpr SwatVariant kGrenadierWatchesTalentsAndGun{kWatchTalentsAndGun, kGrenadierSoundBase};

// A new world starts with no talent warned about.
[[maybe_unused]] const bool s_bWarnedTalentReset = AddWorldStartReset(&CAISwat::ClearWarnedTalent);

bool PreloadMode()
{
    return g_pEngine && (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD) != 0;
}

}  // namespace

NO_PROPERTIES(CAISwat)
REGISTER_CLASS(CAISwat, CAIBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)

CAISwat::CAISwat()
{
    m_sAttributeSet = "AISwat";
}

CAISwat::~CAISwat()
{
    if (m_hObject && WarnedTalent().Owner() == m_hObject)
        ClearWarnedTalent();
}

CILink& CAISwat::WarnedTalent()
{
    // Freed (and let go of) when the module is unloaded.
    static CILink s_Link;
    return s_Link;
}

void CAISwat::ClearWarnedTalent()
{
    WarnedTalent().Link(0, 0);
}

int CAISwat::CreateBrain()
{
    return CreateCharacterBrain<CAISwatBrain>(*this, AIMOOD_AGGRESSIVE);
}

CString CAISwat::GetModelBaseName()
{
    if (m_pVariant && m_pVariant->sSoundBase)
        return CString(m_pVariant->sSoundBase);
    return CAIBase::GetModelBaseName();
}

uint32_t CAISwat::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_NEUTRAL);
        break;
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            SaveSwat(hWrite);
        break;
    case ENGMSG_LOAD:
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            LoadSwat(hRead);
        break;
    default: break;
    }
    return nResult;
}

void CAISwat::SaveSwat(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nTalentWarning));
    g_pEngine->WriteObject(hWrite, WarnedTalent().m_hTarget);
    WriteSaveGuard(hWrite);
    // Appended: the gun rule's step, so that a failure line said before a
    // save still fails the mission after the load.
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_nGunWarning));
    // Appended after it: the time left of the line being said, which a
    // failure line's mission failure waits for.
    CAITimer line;
    line.Start(LineTimeLeft());
    line.Save(hWrite);
}

void CAISwat::LoadSwat(MessageHandle hRead)
{
    ReadSaveGuard(hRead, kSource, __LINE__);
    m_nTalentWarning = g_pEngine->ReadByte(hRead);
    const ObjHandle hTalent = g_pEngine->ReadObject(hRead);
    ReadSaveGuard(hRead, kSource, __LINE__);
    WarnedTalent().Link(m_hObject, hTalent);
    // A record without the gun rule's step (or with an unknown one) leaves
    // it where the constructor put it.
    if (g_pEngine->GetMessageBytesLeft(hRead) >= 1) {
        const uint8_t nGun = g_pEngine->ReadByte(hRead);
        if (nGun <= kGunMissionFailed)
            m_nGunWarning = nGun;
    }
    // A record without the line's time left (or with a time that is not a
    // length) restores no line: the member is not speaking.
    // The rest runs on the game clock from the load, whatever clock the
    // record names.
    CAITimer line;
    if (line.LoadAppended(hRead)) {
        const float fLeft = line.m_fDuration - line.GetElapsed();
        if (std::isfinite(fLeft) && fLeft > 0.0f)
            m_RestoredLine.Start(std::min(fLeft, kLongestRestoredLine));
    }
}

uint32_t CAISwat::KindEngineMessage(uint32_t msgId, void* pData, float fData,
                                    const char* sWeaponModel, const char* sWeaponSkin)
{
    const uint32_t nResult = CAISwat::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_FIRSTUPDATE && fData != 3.0f)
        SetAlignment(ALIGNMENT_GOOD);
    if ((msgId == ENGMSG_FIRSTUPDATE || msgId == ENGMSG_LOAD) && PreloadMode()) {
        g_pEngine->PreloadFile(PRELOAD_MODEL, sWeaponModel, kPreloadCached);
        g_pEngine->PreloadFile(PRELOAD_TEXTURE, sWeaponSkin, kPreloadCached);
    }
    return nResult;
}

void CAISwat::Update()
{
    CAIBase::Update();
    CheckTalents();
    CheckGun();
}

bool CAISwat::Watches(uint32_t dwRule) const
{
    return m_pVariant && (m_pVariant->dwRules & dwRule) != 0;
}

bool CAISwat::IsSpeaking() const
{
    return m_hDialogueSound != 0 || m_bDialoguePlaying != 0 || !m_RestoredLine.IsDone();
}

float CAISwat::LineTimeLeft() const
{
    float fLeft = 0.0f;
    if (m_hDialogueSound != 0 && g_pEngine && !g_pEngine->SoundFinished(m_hDialogueSound)) {
        // A line of another's saying (not started by SayLine) counts whole.
        fLeft = m_hDialogueSound == m_hLineSound
                    ? m_LineTimer.m_fDuration - m_LineTimer.GetElapsed()
                    : g_pEngine->GetSoundLength(m_hDialogueSound);
    }
    if (!m_RestoredLine.IsDone())
        fLeft = std::max(fLeft, m_RestoredLine.m_fDuration - m_RestoredLine.GetElapsed());
    return std::clamp(fLeft, 0.0f, kLongestRestoredLine);
}

bool CAISwat::IsThreateningTalent(const CSpellInst* pTalent)
{
    const CSpellDef* pDef = pTalent ? pTalent->GetDef() : nullptr;
    if (!pDef)
        return true;
    if (pDef->m_nSpellType == SPELLTYPE_SELF && pDef->m_nModifier == MODIFIER_BINDING)
        return false;
    for (const char* sKey : {"Heal", "Telekinesis", "MindsEye"})
        if (pDef->m_sKey == sKey)
            return false;
    return true;
}

void CAISwat::SayLine(const CString& sLine)
{
    const int32_t bTalkAnim = m_bTalkAnim;
    m_bTalkAnim = 0;
    PlayDialogueString(sLine, nullptr, true, 0, nullptr, nullptr, nullptr, 0, LineAdvanceTime());
    m_bTalkAnim = bTalkAnim;
    // A new line takes the place of one restored from a save.
    m_RestoredLine.m_fDuration = 0.0f;
    m_hLineSound = m_hDialogueSound;
    m_LineTimer.Start(m_hLineSound && g_pEngine ? g_pEngine->GetSoundLength(m_hLineSound) : 0.0f);
}

void CAISwat::CheckTalents()
{
    if (!Watches(kSwatWatchesTalents) || !m_bTalentsBad)
        return;
    CILink& warned = WarnedTalent();
    for (CILinkList::Position pos = m_IncomingTalents.GetHeadPosition(); pos;) {
        const CILink* pLink = m_IncomingTalents.GetNext(pos);
        const ObjHandle hTalent = pLink ? pLink->m_hTarget : 0;
        const CSpellInst* pTalent = hTalent ? CSpellInst::FromHandle(hTalent) : nullptr;
        if (!pTalent)
            continue;
        const CSpellDef* pDef = pTalent->GetDef();
        if (pDef && pDef->m_sKey == "MindsEye")
            continue;
        // A harmless talent in sight suspends the whole check.
        if (m_bIgnoreHarmless && !IsThreateningTalent(pTalent))
            return;
        const ObjHandle hCaster = pTalent->m_hCaster.m_hTarget;
        if (!hCaster || !CPlayer::FromHandle(hCaster) || IsSpeaking())
            continue;
        if (m_nTalentWarning == kTalentWarningNone || m_nTalentWarning == kTalentWarned) {
            if (warned.m_hTarget == hTalent)
                continue;
            const bool bWarning = m_nTalentWarning == kTalentWarningNone;
            m_nTalentWarning = bWarning ? kTalentWarned : kTalentFailLine;
            warned.Link(m_hObject, hTalent);
            SayLine(bWarning ? GetTalentWarningSound() : GetTalentFailSound());
        }
    }
    if (m_nTalentWarning == kTalentFailLine && !IsSpeaking()) {
        m_nTalentWarning = kTalentMissionFailed;
        if (const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_MISSION_FAILED)) {
            g_pEngine->WriteDWord(hMsg, kTalentsFailureText);
            g_pEngine->FinishMessage(hMsg);
        }
    }
}

int CAISwat::ReactToGun(ObjHandle hPlayer)
{
    if (!Watches(kSwatWatchesGun))
        return CAIBase::ReactToGun(hPlayer);
    if (m_bGunBad && m_nGunWarning == kGunWarningNone) {
        SayLine(GetGunFailSound());
        m_nGunWarning = kGunFailLine;
    }
    return 1;
}

void CAISwat::CheckGun()
{
    if (!Watches(kSwatWatchesGun) || m_nGunWarning != kGunFailLine || IsSpeaking())
        return;
    CPlayer* pPlayer = GetFirstPlayer();
    if (pPlayer && !pPlayer->GetDamage().IsDead())
        SendTriggerText(this, pPlayer->m_hObject, "MissionFailed Gun");
    m_nGunWarning = kGunMissionFailed;
}

// The two kinds: the rifleman's and the grenadier's set, weapon files and
// brain.
#define DEFINE_SWAT_KIND(Class, sAttributeSet, sWeaponModel, sWeaponSkin, Brain)                   \
    NO_PROPERTIES(Class)                                                                           \
    REGISTER_CLASS(Class, CAISwat, 0, nullptr, nullptr)                                            \
    Class::Class()                                                                                 \
    {                                                                                              \
        m_sAttributeSet = sAttributeSet;                                                           \
    }                                                                                              \
    uint32_t Class::OnEngineMessage(uint32_t msgId, void* pData, float fData)                      \
    {                                                                                              \
        return KindEngineMessage(msgId, pData, fData, sWeaponModel, sWeaponSkin);                  \
    }                                                                                              \
    int Class::CreateBrain()                                                                       \
    {                                                                                              \
        return CreateCharacterBrain<Brain>(*this, AIMOOD_AGGRESSIVE);                              \
    }

DEFINE_SWAT_KIND(CAISwatGuy, "AISwatGuy", "Models\\Items\\m16.abc", "Skins\\Items\\m16.dtx",
                 CAISwatGuyBrain)
DEFINE_SWAT_KIND(CAISwatGrenadier, "AISwatGrenadier", "Models\\Items\\GrenadeLauncher.abc",
                 "Skins\\Items\\GrenadeLauncher.dtx", CAISwatGrenadierBrain)

// The B members never warn: their first talent seen brings the failure line.
#define SWAT_B_START m_nTalentWarning = kTalentWarned, m_bIgnoreHarmless = 1

DEFINE_ARMED_VARIANT(CAISwatGuyA, CAISwatGuy, 50, kSwatModel, "AISwatGuyA", WEAPON_ASSAULTRIFLE,
                     m_pVariant = &kWatchesTalents)
DEFINE_ARMED_VARIANT(CAISwatGuyB, CAISwatGuy, 51, kSwatModel, "AISwatGuyB", WEAPON_ASSAULTRIFLE,
                     (m_pVariant = &kWatchesTalentsAndGun, SWAT_B_START))
DEFINE_ARMED_VARIANT(CAISwatGuyC, CAISwatGuy, 52, kSwatModel, "AISwatGuyC", WEAPON_ASSAULTRIFLE,
                     m_pVariant = &kWatchesNothing)
DEFINE_ARMED_VARIANT(CAISwatGuyD, CAISwatGuy, 53, kSwatModel, "AISwatGuyD", WEAPON_ASSAULTRIFLE,
                     m_pVariant = &kWatchesNothing)
DEFINE_ARMED_VARIANT(CAISwatGrenadierA, CAISwatGrenadier, 54, kSwatModel, "AISwatGrenadierA",
                     WEAPON_GRENADELAUNCHER, m_pVariant = &kGrenadierWatchesTalents)
DEFINE_ARMED_VARIANT(CAISwatGrenadierB, CAISwatGrenadier, 55, kSwatModel, "AISwatGrenadierB",
                     WEAPON_GRENADELAUNCHER,
                     (m_pVariant = &kGrenadierWatchesTalentsAndGun, SWAT_B_START))
DEFINE_ARMED_VARIANT(CAISwatGrenadierC, CAISwatGrenadier, 56, kSwatModel, "AISwatGrenadierC",
                     WEAPON_GRENADELAUNCHER, m_pVariant = &kWatchesNothing)
