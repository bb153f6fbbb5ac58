#include "Actors/Damage.h"

#include "Framework/RealToInt.h"
#include "Framework/SavedText.h"
#include "Module/EngineInterface.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Talents/SpellDef.h"
#include "Framework/TriggerMsgs.h"

#include <engine/EngineRecords.h>
#include <runtime/CrtRandom.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

CHashTable s_DamageCommands;
DamageableList s_DamageableObjects;
DamageHooks g_DamageHooks;

namespace {

// The trigger words, filled by the first aggregate built.
struct DamageWord {
    const char* m_sWord;
    int m_nCommand;
};
constexpr DamageWord kDamageWords[] = {
    {"DESTROY", DAMAGECMD_DESTROY},
    {"DESTRUCTIBLE", DAMAGECMD_DESTRUCTIBLE},
    {"INVULNERABLE", DAMAGECMD_INVULNERABLE},
};
bool s_bDamageWordsFilled = false;

// The debris kinds by level property.
struct DebrisProperty {
    const char* m_sName;
    uint32_t m_dwBit;
};
constexpr DebrisProperty kDebrisProperties[] = {
    {"Stone", DEBRIS_STONE},         {"Metal", DEBRIS_METAL},   {"Wood", DEBRIS_WOOD},
    {"Energy", DEBRIS_ENERGY},       {"Glass", DEBRIS_GLASS},   {"Terrain", DEBRIS_TERRAIN},
    {"Plastic", DEBRIS_PLASTIC},     {"Flesh", DEBRIS_FLESH},   {"Liquid", DEBRIS_LIQUID},
    {"Exploding", DEBRIS_EXPLODING}, {"Custom", DEBRIS_CUSTOM},
};

// The value minus 1, or the next lower float where 1 is lost in rounding
// (an unbounded maximum): never equal to the value.
float OneBelow(float fValue)
{
    const float f = fValue - 1.0f;
    return f != fValue ? f : std::nextafter(fValue, -HUGE_VALF);
}

bool GetTalent(ObjHandle hObject, bool bThroughEnvEffect, DamageTalentInfo* pOut)
{
    if (!hObject || !g_DamageHooks.m_pfnGetTalent)
        return false;
    *pOut = DamageTalentInfo{};
    return g_DamageHooks.m_pfnGetTalent(hObject, bThroughEnvEffect, pOut);
}

// The first statement of a text as words -> false when it holds none.
bool SplitFirstStatement(CWordList& words, const char* sText)
{
    WordListBegin(&words, sText);
    return g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK && words.m_nWords > 0;
}

}  // namespace

bool PickPainSound(const char* sList, CString* pOut)
{
    *pOut = "";
    if (!sList)
        return false;
    // Count the words, then take the chosen one.
    int nWords = 0;
    for (const char* p = sList; *p;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        ++nWords;
        while (*p && *p != ' ')
            ++p;
    }
    if (nWords == 0)
        return false;
    int nPick = crt::Rand() % nWords;
    for (const char* p = sList; *p;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* pStart = p;
        while (*p && *p != ' ')
            ++p;
        if (nPick-- == 0) {
            *pOut = CString(pStart, static_cast<int>(p - pStart));
            return true;
        }
    }
    return false;
}

int DamageIsSpellFriendly(ObjHandle hActor, ObjHandle hSource)
{
    return g_DamageHooks.m_pfnIsSpellFriendly ? g_DamageHooks.m_pfnIsSpellFriendly(hActor, hSource)
                                              : 0;
}

// ---------------------------------------------------------------------------
// Construction

CDamage::CDamage()
    : m_hOwner(0),
      m_fHealth(0.0f),
      m_fKesmir(0.0f),
      m_fMaxHealth(kDamageUnbounded),
      m_fMaxKesmir(kDamageUnbounded),
      m_fSentHealth(0.0f),
      m_fSentKesmir(0.0f),
      m_fSentMaxHealth(kDamageUnbounded),
      m_fSentMaxKesmir(kDamageUnbounded),
      m_bInvulnerable(0),
      m_bDamageable(1),
      m_nProtectTotem(kDamageNoTotem),
      m_bDead(0),
      m_bNotify(1),
      m_bSavedNotify(1),
      m_fPendingDamage(0.0f),
      m_fPendingKesmir(0.0f),
      m_bDestructible(0),
      m_dwDebris(0),
      m_fDamageRadius(0.0f),
      m_nDamageAmount(0),
      m_pListNode(nullptr),
      m_bFirstHealth(1),
      m_bFirstKesmir(1),
      m_nKillerTotem(kDamageNoTotem),
      m_bCastCost(0)
{
    if (!s_bDamageWordsFilled) {
        s_bDamageWordsFilled = true;
        for (const DamageWord& w : kDamageWords)
            s_DamageCommands.SetAt(w.m_sWord, w.m_nCommand);
    }
}

CDamage::~CDamage()
{
    RemoveFromList();
    m_Damager.Unlink();
}

void CDamage::SetOwner(ObjHandle hOwner)
{
    m_hOwner = hOwner;
    RemoveFromList();
    BaseClass* pOwner = (hOwner && g_pEngine) ? g_pEngine->ObjectOf(hOwner) : nullptr;
    if (pOwner && s_DamageableObjects.AddTail(pOwner))
        m_pListNode = s_DamageableObjects.Last();
}

void CDamage::RemoveFromList()
{
    if (!m_pListNode)
        return;
    s_DamageableObjects.Remove(m_pListNode);
    m_pListNode = nullptr;
}

bool CDamage::IsFriendly(ObjHandle hSource) const
{
    return DamageIsSpellFriendly(m_hOwner, hSource) != 0;
}

// ---------------------------------------------------------------------------
// The two stats

void CDamage::SetHealth(float fNew, ObjHandle hDamager, bool bNotify)
{
    // An object that cannot be damaged never drops to 0.
    if (!m_bDamageable && fNew <= 0.0f)
        return;

    // Once the single player has died, no health changes any more.
    if (!IsMultiplayer() && g_DamageHooks.m_pfnIsFirstPlayerDead &&
        g_DamageHooks.m_pfnIsFirstPlayerDead())
        return;

    // A shield talent shows its hit.
    DamageTalentInfo self;
    if (m_fHealth > 0.0f && fNew < m_fHealth && GetTalent(m_hOwner, false, &self) && self.m_pDef &&
        (self.m_pDef->m_dwSpellBits & SPELLBIT_SHIELD))
        CreateClientFXOnObject(m_hOwner, "ShieldHit", 2);

    // A friendly talent does no harm; the void change is still announced.
    if (fNew < m_fHealth && IsFriendly(hDamager))
        fNew = m_fHealth;

    if (!m_bFirstHealth && m_bNotify && bNotify) {
        if (fNew > m_fHealth)
            SendDamageEvent(DAMAGEEVENT_HEALTHGAIN, std::fmin(fNew, m_fMaxHealth) - m_fHealth);
        else
            SendDamageEvent(DAMAGEEVENT_HEALTHLOSS, m_fHealth - fNew);
    }

    m_fHealth = fNew;

    if (fNew > 0.0f && m_bDead) {
        m_bDead = 0;
        m_bNotify = m_bSavedNotify;
    }

    if (fNew <= 0.0f && !m_bDead) {
        DamageTalentInfo killer;
        if (GetTalent(hDamager, true, &killer)) {
            const int32_t nDefTotem = killer.m_pDef ? killer.m_pDef->m_nTotem : kDamageNoTotem;
            m_nKillerTotem = nDefTotem == kDamageNoTotem ? killer.m_nOwnTotem : nDefTotem;
        }
        if (m_hOwner && g_pEngine) {
            const MessageHandle hMsg =
                g_pEngine->BeginObjectMessage(m_hOwner, m_hOwner, OBJMSG_KILLED);
            if (hMsg) {
                g_pEngine->WriteObject(hMsg, hDamager);
                g_pEngine->FinishMessage(hMsg);
            }
        }
        m_bSavedNotify = m_bNotify;
        m_bDead = 1;
        m_bNotify = 0;
    }

    if (m_fHealth > m_fMaxHealth)
        m_fHealth = m_fMaxHealth;
    m_bFirstHealth = 0;
}

void CDamage::SetKesmir(float fNew, ObjHandle hSource, bool bNotify)
{
    // The cost of the owner's own cast is not announced as a gain.
    DamageTalentInfo source;
    const bool bOwnCast = GetTalent(hSource, false, &source) && source.m_hWorksFor == m_hOwner &&
                          m_hOwner != 0 && source.m_nState == kTalentCastState;

    if (!m_bFirstKesmir && m_bNotify && bNotify && fNew > m_fKesmir && !bOwnCast)
        SendDamageEvent(DAMAGEEVENT_KESMIRGAIN, std::fmin(fNew, m_fMaxKesmir) - m_fKesmir);
    if (fNew <= m_fKesmir && !m_bCastCost && bNotify)
        SendDamageEvent(DAMAGEEVENT_KESMIRLOSS, m_fKesmir - fNew);

    m_fKesmir = fNew;
    if (m_fKesmir > m_fMaxKesmir)
        m_fKesmir = m_fMaxKesmir;
    m_bFirstKesmir = 0;
}

void CDamage::SendDamageEvent(uint8_t nKind, float fAmount) const
{
    if (!g_pEngine)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(0, SMSG_DAMAGE_EVENT);
    if (!hMsg)
        return;
    g_pEngine->WriteObject(hMsg, m_hOwner);
    g_pEngine->WriteByte(hMsg, nKind);
    g_pEngine->WriteDWord(hMsg, RealToInt<uint32_t>(fAmount));
    g_pEngine->FinishMessage(hMsg);
}

void CDamage::SendStatsToClient(ClientHandle hClient)
{
    uint8_t nMask = 0;
    if (m_fHealth != m_fSentHealth)
        nMask |= STATMASK_HEALTH;
    if (m_fKesmir != m_fSentKesmir)
        nMask |= STATMASK_KESMIR;
    if (m_fMaxHealth != m_fSentMaxHealth)
        nMask |= STATMASK_MAXHEALTH;
    if (m_fMaxKesmir != m_fSentMaxKesmir)
        nMask |= STATMASK_MAXKESMIR;
    if (!nMask)
        return;

    m_fSentHealth = m_fHealth;
    m_fSentKesmir = m_fKesmir;
    m_fSentMaxHealth = m_fMaxHealth;
    m_fSentMaxKesmir = m_fMaxKesmir;

    if (!g_pEngine)
        return;
    const MessageHandle hMsg = g_pEngine->BeginClientMessage(hClient, SMSG_STAT_UPDATE);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, nMask);
    // The values travel as 16-bit whole numbers (an unbounded maximum is sent
    // as the largest one).
    if (nMask & STATMASK_MAXHEALTH)
        g_pEngine->WriteWord(hMsg, RealToInt<uint16_t>(m_fMaxHealth));
    if (nMask & STATMASK_MAXKESMIR)
        g_pEngine->WriteWord(hMsg, RealToInt<uint16_t>(m_fMaxKesmir));
    if (nMask & STATMASK_HEALTH)
        g_pEngine->WriteWord(hMsg, RealToInt<uint16_t>(m_fHealth));
    if (nMask & STATMASK_KESMIR)
        g_pEngine->WriteWord(hMsg, RealToInt<uint16_t>(m_fKesmir));
    g_pEngine->FinishMessage(hMsg);
}

// ---------------------------------------------------------------------------
// Engine messages

uint32_t CDamage::OnEngineMessage(BaseClass* /*pOwner*/, uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const int nFrom = RealToInt<int>(fData);
        if (nFrom == 1 || nFrom == 2)
            ReadProperties();
        break;
    }
    case ENGMSG_UPDATE:
        if (!m_bDead)
            Update();
        break;
    case ENGMSG_SAVE:
        if (pData)
            Save(EngineDataToHandle(pData));
        break;
    case ENGMSG_LOAD:
        if (pData)
            Load(EngineDataToHandle(pData));
        break;
    default: break;
    }
    return 0;
}

void CDamage::ReadProperties()
{
    CPropValue value;
    if (ReadLevelProp("DestructTrigger", &value) && value.m_sString[0])
        m_sDestructTrigger = value.m_sString;
    if (ReadLevelProp("DestructMessage", &value) && value.m_sString[0])
        m_sDestructMessage = value.m_sString;
    if (ReadLevelProp("Destructible", &value))
        m_bDestructible = value.m_bBool ? 1 : 0;
    m_dwDebris = 0;
    for (const DebrisProperty& d : kDebrisProperties)
        if (ReadLevelProp(d.m_sName, &value) && value.m_bBool)
            m_dwDebris |= d.m_dwBit;
    if (ReadLevelProp("DamageRadius", &value))
        m_fDamageRadius = value.m_fReal;
    if (ReadLevelProp("DamageAmount", &value))
        m_nDamageAmount = value.m_nLong;
    if (ReadLevelProp("CustomFxName", &value) && value.m_sString[0])
        m_sCustomFxName = value.m_sString;
}

void CDamage::Update()
{
    // A totem protection runs out.
    if (m_nProtectTotem != kDamageNoTotem && m_ProtectTimer.IsDone())
        m_nProtectTotem = kDamageNoTotem;

    // Continuous damage: whole units at most once a second.
    if (m_DamageTimer.IsDone() && std::fabs(m_fPendingDamage) > 1.0f) {
        const float fPart = std::trunc(m_fPendingDamage);
        m_fPendingDamage -= fPart;
        SetHealth(m_fHealth + fPart, m_Damager.m_hTarget, true);
        if (g_DamageHooks.m_pfnPlayPainSound && m_hOwner && g_pEngine) {
            if (BaseClass* pOwner = g_pEngine->ObjectOf(m_hOwner))
                g_DamageHooks.m_pfnPlayPainSound(pOwner);
        }
        m_DamageTimer.Start(1.0f);
    }

    // Continuous Kesmir change, the same way (no sound).
    if (m_KesmirTimer.IsDone() && std::fabs(m_fPendingKesmir) > 1.0f) {
        const float fPart = std::trunc(m_fPendingKesmir);
        m_fPendingKesmir -= fPart;
        SetKesmir(m_fKesmir + fPart, 0, true);
        m_KesmirTimer.Start(1.0f);
    }
}

// ---------------------------------------------------------------------------
// Object messages

uint32_t CDamage::OnObjectMessage(BaseClass* pOwner, ObjHandle hSender, uint32_t msgId,
                                  MessageHandle hRead)
{
    if (!g_pEngine)
        return 0;
    RewindMessage(msgId, hRead);

    switch (msgId) {
    case OBJMSG_KILLED: OnKilled(pOwner); break;

    case OBJMSG_TRIGGER: OnTrigger(pOwner, hSender, hRead); break;

    case OBJMSG_ALTERKESMIR: {
        m_bCastCost = 0;
        if (m_bDead)
            break;
        OnAlterKesmir(hSender, g_pEngine->ReadFloat(hRead));
        break;
    }

    case OBJMSG_ALTERHEALTH:
        if (m_bDead)
            break;
        OnAlterHealth(hSender, g_pEngine->ReadFloat(hRead));
        break;

    case OBJMSG_ADDMAXHEALTH:
    case OBJMSG_ADDMAXKESMIR: {
        if (msgId == OBJMSG_ADDMAXKESMIR)
            m_bCastCost = 0;
        if (m_bDead)
            break;
        const float fAmount = g_pEngine->ReadFloat(hRead);
        const bool bFill = g_pEngine->ReadByte(hRead) != 0;
        OnAddMaximum(msgId == OBJMSG_ADDMAXHEALTH, fAmount, bFill);
        break;
    }

    case OBJMSG_CONTINUOUSDAMAGE: {
        if (m_bDead)
            break;
        const float fAmount = g_pEngine->ReadFloat(hRead);
        if (fAmount >= 0.0f || (!m_bInvulnerable && !IsFriendly(hSender))) {
            m_fPendingDamage += fAmount;
            if (hSender && hSender != m_hOwner)
                m_Damager.Link(m_hOwner, hSender);
        }
        break;
    }

    case OBJMSG_CONTINUOUSKESMIR: {
        if (m_bDead)
            break;
        const float fAmount = g_pEngine->ReadFloat(hRead);
        if (fAmount < 0.0f && (m_bInvulnerable || m_fKesmir <= 0.0f || IsFriendly(hSender)))
            break;
        m_fPendingKesmir += fAmount;
        break;
    }

    case OBJMSG_DISPEL: m_nProtectTotem = kDamageNoTotem; break;

    case OBJMSG_INVULNERABILITY: {
        const int32_t nTotem = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
        const float fDuration = g_pEngine->ReadFloat(hRead);
        m_nProtectTotem = nTotem;
        if (nTotem != kDamageNoTotem)
            m_ProtectTimer.Start(fDuration);
        break;
    }

    case OBJMSG_ALTERHEALTHSILENT:
        if (m_bDead)
            break;
        SetHealth(m_fHealth + g_pEngine->ReadFloat(hRead), hSender, false);
        break;

    case OBJMSG_ALTERKESMIRSILENT:
        if (m_bDead)
            break;
        SetKesmir(m_fKesmir + g_pEngine->ReadFloat(hRead), hSender, false);
        break;

    default: break;
    }
    return 0;
}

void CDamage::OnKilled(BaseClass* pOwner)
{
    m_fPendingDamage = 0.0f;
    m_fPendingKesmir = 0.0f;
    m_DamageTimer.m_fDuration = 0.0f;
    m_KesmirTimer.m_fDuration = 0.0f;
    if (!m_bDamageable || m_bInvulnerable)
        return;

    // An object already dead was destroyed then: a second kill (or DESTROY)
    // does not damage around it, trigger or leave debris again.
    const bool bWasDead = m_bDead != 0;
    m_bDead = 1;
    if (!m_bDestructible || bWasDead)
        return;

    Vector vPos;
    g_pEngine->GetPosition(m_hOwner, &vPos);

    // Damage to everything around.
    if (m_nDamageAmount != 0) {
        const ObjListHandle hList = g_pEngine->ListObjectsInSphere(vPos, m_fDamageRadius);
        const uint32_t nObjects = g_pEngine->GetObjectListCount(hList);
        for (uint32_t i = 0; i < nObjects; ++i) {
            const MessageHandle hMsg = g_pEngine->BeginObjectMessage(
                m_hOwner, g_pEngine->GetObjectListItem(hList, i), OBJMSG_ALTERHEALTH);
            if (!hMsg)
                continue;
            g_pEngine->WriteFloat(hMsg, static_cast<float>(m_nDamageAmount));
            g_pEngine->FinishMessage(hMsg);
        }
        g_pEngine->FreeObjectList(hList);
    }

    SendTriggerTextByName(pOwner, m_sDestructTrigger, m_sDestructMessage);
    g_pEngine->SetObjFlags(m_hOwner, 0);
    SendDebrisEffect();
}

void CDamage::SendDebrisEffect() const
{
    Vector vPos;
    g_pEngine->GetPosition(m_hOwner, &vPos);
    const uint32_t nId = NextClientFxId();
    const MessageHandle hMsg = g_pEngine->BeginPointEffectMessage(vPos);
    if (!hMsg)
        return;
    g_pEngine->WriteByte(hMsg, SFX_DEBRIS);
    g_pEngine->WriteDWord(hMsg, nId);
    g_pEngine->WriteDWord(hMsg, m_dwDebris);
    g_pEngine->WriteObject(hMsg, m_hOwner);
    if (m_dwDebris & DEBRIS_CUSTOM)
        g_pEngine->WriteString(hMsg, m_sCustomFxName);
    g_pEngine->FinishMessage(hMsg);
}

void CDamage::OnTrigger(BaseClass* /*pOwner*/, ObjHandle hSender, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    g_pEngine->ReadString(hRead, sText, sizeof(sText));
    CWordList words;
    if (!SplitFirstStatement(words, sText))
        return;
    int nCommand = -1;
    if (!s_DamageCommands.LookupUpper(words.m_Words[0], nCommand))
        return;

    switch (nCommand) {
    case DAMAGECMD_DESTROY:
        if (!m_bDamageable)
            break;
        if (m_hOwner) {
            const MessageHandle hMsg =
                g_pEngine->BeginObjectMessage(m_hOwner, m_hOwner, OBJMSG_KILLED);
            if (hMsg) {
                g_pEngine->WriteObject(hMsg, hSender);
                g_pEngine->FinishMessage(hMsg);
            }
        }
        m_bDead = 1;
        break;
    case DAMAGECMD_DESTRUCTIBLE:
        if (words.m_nWords >= 2)
            m_bDestructible = std::atoi(words.m_Words[1]) != 0 ? 1 : 0;
        break;
    case DAMAGECMD_INVULNERABLE:
        if (words.m_nWords >= 2)
            m_bInvulnerable = std::atoi(words.m_Words[1]) != 0 ? 1 : 0;
        break;
    default: break;
    }
}

void CDamage::OnAlterKesmir(ObjHandle hSender, float fAmount)
{
    if (fAmount > 0.0f) {
        SetKesmir(m_fKesmir + fAmount, hSender, true);
        return;
    }
    if (m_bInvulnerable)
        return;

    DamageTalentInfo talent;
    const bool bTalent = GetTalent(hSender, true, &talent);
    const bool bFriendly = IsFriendly(hSender);
    const bool bCasting = bTalent && talent.m_nState == kTalentCastState;
    if (bCasting)
        m_bCastCost = 1;

    bool bApplies = !bFriendly || bCasting;
    // A talent drains only while there is Kesmir left.
    if (bTalent && !(m_fKesmir > 0.0f))
        bApplies = false;

    if (bApplies)
        SetKesmir(m_fKesmir + fAmount, hSender, true);
    else if (bFriendly)
        SetKesmir(m_fKesmir, hSender, true);
}

void CDamage::OnAlterHealth(ObjHandle hSender, float fAmount)
{
    if (fAmount < 0.0f) {
        if (m_bInvulnerable)
            return;
        if (IsFriendly(hSender)) {
            SetHealth(m_fHealth, hSender, true);
            return;
        }
        // A blocking talent does not soak the hits of its own caster's self
        // talents.
        DamageTalentInfo self, sender;
        if (GetTalent(m_hOwner, false, &self) && self.m_pDef &&
            self.m_pDef->m_nSubType == SUBTYPE_BLOCKING && GetTalent(hSender, true, &sender) &&
            sender.m_hWorksFor == self.m_hWorksFor && sender.m_pDef &&
            sender.m_pDef->m_nSpellType == SPELLTYPE_SELF)
            return;
    }
    SetHealth(m_fHealth + fAmount, hSender, true);
}

void CDamage::OnAddMaximum(bool bHealth, float fAmount, bool bFill)
{
    float fMax = (bHealth ? m_fMaxHealth : m_fMaxKesmir) + fAmount;
    // Without a shell there is no cap.
    const float fCap = bHealth ? GameServices().GetHealthCap() : GameServices().GetKesmirCap();
    if (fMax > fCap)
        fMax = fCap;
    if (!(fMax > 0.0f))
        return;
    if (bHealth) {
        m_fMaxHealth = fMax;
        if (bFill)
            SetHealth(fMax, 0, true);
    } else {
        m_fMaxKesmir = fMax;
        if (bFill)
            SetKesmir(fMax, 0, true);
    }
}

// ---------------------------------------------------------------------------
// Save and load (no guard words: the owner writes those around its own block)

void CDamage::Save(MessageHandle hWrite) const
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    e->WriteObject(hWrite, m_hOwner);
    e->WriteFloat(hWrite, m_fHealth);
    e->WriteFloat(hWrite, m_fKesmir);
    e->WriteFloat(hWrite, m_fMaxHealth);
    e->WriteFloat(hWrite, m_fMaxKesmir);
    e->WriteFloat(hWrite, m_fSentHealth);
    e->WriteFloat(hWrite, m_fSentKesmir);
    e->WriteFloat(hWrite, m_fSentMaxHealth);
    e->WriteFloat(hWrite, m_fSentMaxKesmir);
    e->WriteByte(hWrite, m_bInvulnerable);
    e->WriteByte(hWrite, m_bDamageable);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nProtectTotem));
    m_ProtectTimer.Save(hWrite);
    e->WriteByte(hWrite, m_bDead);
    e->WriteByte(hWrite, m_bNotify);
    e->WriteByte(hWrite, m_bSavedNotify);
    m_KesmirTimer.Save(hWrite);
    m_DamageTimer.Save(hWrite);
    e->WriteFloat(hWrite, m_fPendingDamage);
    e->WriteFloat(hWrite, m_fPendingKesmir);
    e->WriteByte(hWrite, m_bDestructible);
    e->WriteDWord(hWrite, m_dwDebris);
    e->WriteFloat(hWrite, m_fDamageRadius);
    e->WriteDWord(hWrite, static_cast<uint32_t>(m_nDamageAmount));
    e->WriteString(hWrite, m_sCustomFxName);
    e->WriteString(hWrite, m_sDestructTrigger);
    e->WriteString(hWrite, m_sDestructMessage);
    e->WriteByte(hWrite, m_bFirstHealth);
    e->WriteByte(hWrite, m_bFirstKesmir);
}

void CDamage::Load(MessageHandle hRead)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    const ObjHandle hOwner = e->ReadObject(hRead);
    m_fHealth = e->ReadFloat(hRead);
    m_fKesmir = e->ReadFloat(hRead);
    m_fMaxHealth = e->ReadFloat(hRead);
    m_fMaxKesmir = e->ReadFloat(hRead);
    m_fSentHealth = e->ReadFloat(hRead);
    m_fSentKesmir = e->ReadFloat(hRead);
    m_fSentMaxHealth = e->ReadFloat(hRead);
    m_fSentMaxKesmir = e->ReadFloat(hRead);
    m_bInvulnerable = e->ReadByte(hRead) ? 1 : 0;
    m_bDamageable = e->ReadByte(hRead) ? 1 : 0;
    m_nProtectTotem = static_cast<int32_t>(e->ReadDWord(hRead));
    m_ProtectTimer.Load(hRead);
    m_bDead = e->ReadByte(hRead) ? 1 : 0;
    m_bNotify = e->ReadByte(hRead) ? 1 : 0;
    m_bSavedNotify = e->ReadByte(hRead) ? 1 : 0;
    m_KesmirTimer.Load(hRead);
    m_DamageTimer.Load(hRead);
    m_fPendingDamage = e->ReadFloat(hRead);
    m_fPendingKesmir = e->ReadFloat(hRead);
    m_bDestructible = e->ReadByte(hRead) ? 1 : 0;
    m_dwDebris = e->ReadDWord(hRead);
    m_fDamageRadius = e->ReadFloat(hRead);
    m_nDamageAmount = static_cast<int32_t>(e->ReadDWord(hRead));
    m_sCustomFxName = ReadSavedCString(hRead);
    m_sDestructTrigger = ReadSavedCString(hRead);
    m_sDestructMessage = ReadSavedCString(hRead);
    m_bFirstHealth = e->ReadByte(hRead) ? 1 : 0;
    m_bFirstKesmir = e->ReadByte(hRead) ? 1 : 0;

    SetOwner(hOwner);

    // The next SendStatsToClient sends all four values.
    m_fSentHealth = OneBelow(m_fHealth);
    m_fSentKesmir = OneBelow(m_fKesmir);
    m_fSentMaxHealth = OneBelow(m_fMaxHealth);
    m_fSentMaxKesmir = OneBelow(m_fMaxKesmir);
}
