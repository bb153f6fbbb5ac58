#include "Characters/AIGolgotham.h"

#include "Actors/Damage.h"
#include "Characters/AIGolgothamBrain.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Level/Shield.h"
#include "Module/EngineInterface.h"

#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "AIGolgotham";

// A station of the arena: its totem and the keys (with defaults) of its
// brain, shield and post names.
struct StationNames {
    int32_t nTotem;
    const char* sBrainKey;
    const char* sBrain;
    const char* sShieldKey;
    const char* sShield;
    const char* sPostKey;
    const char* sPost;
};

constexpr StationNames kStations[] = {
    {1, "SunBrain", "sunbrain", "SunShield", "sunshield", "SunPost", "sunpost"},
    {2, "IllusionBrain", "illusionbrain", "IllusionShield", "illusionshield", "IllusionPost",
     "illusionpost"},
    {3, "ScienceBrain", "sciencebrain", "ScienceShield", "scienceshield", "SciencePost",
     "sciencepost"},
    {4, "DemonBrain", "demonbrain", "DemonShield", "demonshield", "DemonPost", "demonpost"},
    {5, "DeathBrain", "deathbrain", "DeathShield", "deathshield", "DeathPost", "deathpost"},
    {7, "TruthBrain", "truthbrain", "TruthShield", "truthshield", "TruthPost", "truthpost"},
};

bool IsTotem(int32_t nTotem)
{
    return nTotem >= 0 && nTotem < kTotemCount;
}

}  // namespace

BEGIN_PROPERTIES(CAIGolgotham)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kGolgothamModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    END_PROPERTIES REGISTER_CLASS(CAIGolgotham, CAIBase, 0, nullptr, nullptr)

        CAIGolgotham::CAIGolgotham()
    : CAIBoss(kGolgothamCharacterId, "Golgotham"),
      m_bUntouchable(0),
      m_bLinkPending(1)
{
    // Unlike the other bosses, the Golgotham follows the difficulty.
    m_bNoDifficultyScaling = 0;
}

CAIGolgotham::~CAIGolgotham()
{
    ForEachLink([](CILink& link) { link.Unlink(); });
}

template <class F>
void CAIGolgotham::ForEachLink(F&& fn)
{
    for (CILink& link : m_Creatures)
        fn(link);
    for (CILink& link : m_TotemBrains)
        fn(link);
    for (CILink& link : m_TotemShields)
        fn(link);
    for (CILink& link : m_TotemPosts)
        fn(link);
    fn(m_GolgothamShield);
}

CAIGolgothamBrain* CAIGolgotham::GolgothamBrain() const
{
    return dynamic_cast<CAIGolgothamBrain*>(m_pBrain);
}

uint32_t CAIGolgotham::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE: ApplyBoss(kGolgothamCharacterId, "Golgotham"); return 0;
    case ENGMSG_FIRSTUPDATE:
        // It starts hidden; a restored one keeps what the save held.
        if (fData != 3.0f) {
            SetAlignment(ALIGNMENT_EVIL);
            g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) &
                                                  ~(OBJFLAG_VISIBLE | OBJFLAG_SHADOW));
        }
        g_pEngine->ScheduleUpdate(m_hObject, 0.01f);
        break;
    case ENGMSG_SAVE:
        if (const MessageHandle hWrite = EngineDataToHandle(pData))
            Save(hWrite);
        break;
    case ENGMSG_LOAD:
        if (const MessageHandle hRead = EngineDataToHandle(pData); hRead && nResult == 0)
            Load(hRead);
        break;
    default: break;
    }
    return nResult;
}

void CAIGolgotham::Update()
{
    if (m_bLinkPending) {
        LinkObjects();
        m_bLinkPending = 0;
        SetTotemShield(kAllTotems, true);
    }
    CAIBase::Update();
}

void CAIGolgotham::LinkObjects()
{
    auto link = [this](CILink& target, const char* sKey, const char* sDefault) {
        const CString sName = GetAttributeString(sKey, sDefault);
        target.Link(m_hObject, FindObjectByName(sName.GetString()));
    };
    link(m_GolgothamShield, "GolgothamShield", "golgieshield");
    for (const StationNames& s : kStations) {
        link(m_TotemBrains[s.nTotem], s.sBrainKey, s.sBrain);
        link(m_TotemShields[s.nTotem], s.sShieldKey, s.sShield);
        link(m_TotemPosts[s.nTotem], s.sPostKey, s.sPost);
    }
}

void CAIGolgotham::SetGolgothamShield(bool bOn)
{
    const CString sText = bOn ? GetAttributeString("BrainShieldOnMsg", "ON")
                              : GetAttributeString("BrainShieldOffMsg", "OFF");
    if (m_GolgothamShield.Target())
        SendTriggerText(this, m_GolgothamShield.Target(), sText.GetString());
}

void CAIGolgotham::SetTotemShield(int32_t nTotem, bool bOn)
{
    // Only a link that names a shield is switched.
    auto set = [](const CILink& shield, bool bActive) {
        if (CShield* pShield = CShield::FromHandle(shield.Target()))
            pShield->SetActive(bActive);
    };
    if (nTotem == kAllTotems) {
        for (int32_t i = 0; i < kTotemCount; ++i)
            if (m_TotemBrains[i].Target())
                set(m_TotemShields[i], bOn);
        return;
    }
    if (!IsTotem(nTotem))
        return;
    set(m_TotemShields[nTotem], bOn && m_TotemBrains[nTotem].Target() != 0);
}

void CAIGolgotham::SwitchPostsOff()
{
    const CString sText = GetAttributeString("PostOffMsg", "OFF");
    for (int32_t i = 0; i < kTotemCount; ++i)
        if (m_TotemPosts[i].Target() && m_TotemBrains[i].Target())
            SendTriggerText(this, m_TotemPosts[i].Target(), sText.GetString());
}

void CAIGolgotham::AddCreature(ObjHandle hCreature)
{
    if (!hCreature)
        return;
    for (CILink& slot : m_Creatures)
        if (!slot.Target()) {
            slot.Link(m_hObject, hCreature);
            return;
        }
}

int CAIGolgotham::CountLiveCreatures()
{
    int nLive = 0;
    for (CILink& slot : m_Creatures) {
        if (!slot.Target())
            continue;
        CActor* pActor = CActor::FromHandle(slot.Target());
        if (pActor && pActor->GetDamage().GetHealth() > 0.0f)
            ++nLive;
        else
            slot.Unlink();
    }
    return nLive;
}

uint32_t CAIGolgotham::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    switch (msgId) {
    case OBJMSG_ALTERHEALTH:
    case OBJMSG_ACCELERATE:
        if (m_bUntouchable)
            return 0;
        break;
    case OBJMSG_CONTINUOUSDAMAGE:
        if (!m_bUntouchable)
            OnAlterHealth(hSender, msgId, hRead);
        return 0;
    case OBJMSG_SETUNTOUCHABLE:
        if (g_pEngine) {
            m_bUntouchable = g_pEngine->ReadByte(hRead);
            const uint32_t nFlags = g_pEngine->GetRenderFlags(m_hObject);
            g_pEngine->SetRenderFlags(m_hObject, m_bUntouchable ? nFlags | RENDERFLAG_BIT0
                                                                : nFlags & ~RENDERFLAG_BIT0);
        }
        break;
    case OBJMSG_BRAINHIT:
        if (CAIGolgothamBrain* pBrain = GolgothamBrain(); pBrain && g_pEngine) {
            const float fHitsLeft = g_pEngine->ReadFloat(hRead);
            SetTotemShield(pBrain->m_nCurrentTotem, fHitsLeft >= 0.0f);
            if (fHitsLeft >= 0.0f)
                pBrain->BeginSummon();
            else
                pBrain->BeginTotemDone();
        }
        break;
    default: break;
    }
    RewindMessage(msgId, hRead);
    return CAIBase::OnObjectMessage(hSender, msgId, hRead);
}

uint32_t CAIGolgotham::OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    SetGolgothamShield(false);
    SetTotemShield(kAllTotems, false);
    SwitchPostsOff();
    RewindMessage(msgId, hRead);
    return CAIBase::OnKilled(hSender, msgId, hRead);
}

void CAIGolgotham::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (sText && crt::CompareNoCase(sText, "CreaturesKilled") == 0) {
        if (CAIGolgothamBrain* pBrain = GolgothamBrain())
            pBrain->OnCreaturesKilled();
        return;
    }
    if (sText && crt::CompareNoCase(sText, "CONTINUE") == 0) {
        if (CAIGolgothamBrain* pBrain = GolgothamBrain())
            pBrain->Continue();
        return;
    }
    CAIBase::OnTriggerString(sText, hSender);
}

int CAIGolgotham::CreateBrain()
{
    return CreateCharacterBrain<CAIGolgothamBrain>(*this, AIMOOD_IDLE);
}

void CAIGolgotham::Save(MessageHandle hWrite)
{
    WriteSaveGuard(hWrite);
    ForEachLink([hWrite](CILink& link) { g_pEngine->WriteObject(hWrite, link.Target()); });
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bUntouchable));
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bLinkPending));
    WriteSaveGuard(hWrite);
    // Appended after the record: the brain's open shield window, so that a
    // restored fight keeps the totem's shield down for the time it had left.
    const CAIGolgothamBrain* pBrain = GolgothamBrain();
    (pBrain ? pBrain->m_ShieldDownTimer : CAITimer()).Save(hWrite);
}

void CAIGolgotham::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, kSource, 459);
    ForEachLink(
        [this, hRead](CILink& link) { link.Link(m_hObject, g_pEngine->ReadObject(hRead)); });
    m_bUntouchable = g_pEngine->ReadByte(hRead);
    m_bLinkPending = g_pEngine->ReadByte(hRead);
    ReadSaveGuard(hRead, kSource, 493);
    // A record written without the shield window leaves it closed.
    CAITimer window;
    if (!window.LoadAppended(hRead))
        return;
    if (CAIGolgothamBrain* pBrain = GolgothamBrain())
        pBrain->m_ShieldDownTimer = window;
}
