#include "Talents/SpellObject.h"

#include "Framework/CommandMgr.h"
#include "Framework/GameServices.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SettingReads.h"
#include "Level/ClientFX.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Player/Player.h"
#include "Shell/GameClient.h"
#include "Shell/ServerShell.h"
#include "Shell/TalentFiles.h"
#include "Talents/SpellDefs.h"
#include "Framework/SavedText.h"

#include <ButeMgr.h>
#include <runtime/CrtRandom.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#define CARD_HIDDEN_LOOK_PROPS                                                                     \
    PropString("Model", nullptr, PROPFLAG_HIDDEN | PROPFLAG_FILENAME),                             \
        PropString("Skin", nullptr, PROPFLAG_HIDDEN | PROPFLAG_FILENAME),                          \
        PropString("FxName", nullptr, PROPFLAG_HIDDEN),                                            \
        PropString("PickupFxName", nullptr, PROPFLAG_HIDDEN),                                      \
        PropString("RespawnFxName", nullptr, PROPFLAG_HIDDEN)

// The totem names of the property groups, by totem.
#define CARD_TOTEMS(X)                                                                             \
    X("Fire") X("Sun") X("Illusion") X("Science") X("Demonology") X("Death") X("Storm") X("Truth")
// The talent kind names of the property groups, in property order (bit 26
// has no property).
#define CARD_KINDS(X)                                                                              \
    X("CASTER_HEALTH")                                                                             \
    X("TARGET_HEALTH") X("CASTER_KESMIR") X("TARGET_KESMIR") X("CASTER_MELEE_HEALTH_DAMAGE")       \
        X("TARGET_MELEE_HEALTH_DAMAGE") X("CASTER_MELEE_KESMIR_DAMAGE")                            \
            X("TARGET_MELEE_KESMIR_DAMAGE") X("CASTER_SPEED") X("TARGET_SPEED") X("SUMMON")        \
                X("GLYPH") X("ENV_EFFECT") X("INVISIBLE") X("LEVITATION") X("SHIELD") X("REFLECT") \
                    X("DISPEL") X("PROJECTILE") X("TARGET") X("POINT") X("SELF")                   \
                        X("DETECT_HIDDEN") X("INHIBIT_SPELL_CAST") X("PUSH") X("PULL") X("PIT")    \
                            X("SHIELDBREAK") X("PROTECTION") X("DUMMY1") X("DUMMY2")

#define ADD_TOTEM_PROP(n) PropBool(n, false, PROPFLAG_GROUP1),
#define REMOVE_TOTEM_PROP(n) PropBool("Remove " n, false, PROPFLAG_GROUP2),
#define ADD_KIND_PROP(n) PropBool(n, false, PROPFLAG_GROUP3),
#define REMOVE_KIND_PROP(n) PropBool("Remove " n, false, PROPFLAG_GROUP4),
#define NAME_OF(n) n,
#define REMOVE_NAME_OF(n) "Remove " n,

BEGIN_PROPERTIES(CSpellObject)
PropString("Guid"), CARD_HIDDEN_LOOK_PROPS,
    END_PROPERTIES REGISTER_CLASS(CSpellObject, CPickupObject, 0, nullptr, nullptr)

        BEGIN_PROPERTIES(CRandomSpellObject) CARD_HIDDEN_LOOK_PROPS,
    PropString("Guid", nullptr, PROPFLAG_HIDDEN), PropString("AddTalents"),
    PropString("RemoveTalents"), PropGroup("AddTotems", PROPFLAG_GROUP1),
    CARD_TOTEMS(ADD_TOTEM_PROP) PropGroup("RemoveTotems", PROPFLAG_GROUP2),
    CARD_TOTEMS(REMOVE_TOTEM_PROP) PropGroup("AddTypes", PROPFLAG_GROUP3),
    CARD_KINDS(ADD_KIND_PROP) PropGroup("RemoveTypes", PROPFLAG_GROUP4),
    CARD_KINDS(REMOVE_KIND_PROP) END_PROPERTIES
    REGISTER_CLASS(CRandomSpellObject, CSpellObject, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CRandomSpellObject) == 1 + 6 + 2 + 2 * 9 + 2 * 32,
                      "the card's look, the key lists, the totem and kind groups");

namespace {

const char* const kTotemNames[kCardTotems] = {CARD_TOTEMS(NAME_OF)};
const char* const kRemoveTotemNames[kCardTotems] = {CARD_TOTEMS(REMOVE_NAME_OF)};
const char* const kKindNames[] = {CARD_KINDS(NAME_OF)};
const char* const kRemoveKindNames[] = {CARD_KINDS(REMOVE_NAME_OF)};
constexpr int kKinds = static_cast<int>(std::size(kKindNames));
static_assert(kKinds == 31, "31 kinds: bit 26 has none");

// The bit of m_dwSpellBits of kind property n (bit 26 is skipped).
uint32_t KindBit(int n)
{
    return 1u << (n < 26 ? n : n + 1);
}

struct TotemLook {
    const char* sFx;
    const char* sRespawnFx;
    const char* sPickupFx;
};
const TotemLook kTotemLooks[kCardTotems] = {
    {"TO_Fire", "RespawnTalentFire", "TalentPickUpFire"},
    {"TO_Sun", "RespawnTalentSun", "TalentPickUpSun"},
    {"TO_Illusion", "RespawnTalentIllusion", "TalentPickUpIllusion"},
    {"TO_Science", "RespawnTalentScience", "TalentPickUpScience"},
    {"TO_Demonology", "RespawnTalentDemonology", "TalentPickUpDemonology"},
    {"TO_Death", "RespawnTalentDeath", "TalentPickUpDeath"},
    {"TO_Storm", "RespawnTalentStorm", "TalentPickUpStorm"},
    {"TO_Truth", "RespawnTalentTruth", "TalentPickUpTruth"},
};

bool PropIsSet(const char* sName)
{
    CPropValue value;
    return ReadLevelProp(sName, &value) && value.m_bBool;
}

void AddAll(std::set<std::string>& keys, zSList& list)
{
    for (zSListIter it(list); !it.AtEnd(); it.Next())
        if (const auto* pDef = static_cast<const CSpellDef*>(it.Current()))
            keys.insert(pDef->m_sKey);
}

void RemoveAll(std::set<std::string>& keys, zSList& list)
{
    for (zSListIter it(list); !it.AtEnd(); it.Next())
        if (const auto* pDef = static_cast<const CSpellDef*>(it.Current()))
            keys.erase(pDef->m_sKey);
}

// The words of the first statement of a text.
std::vector<std::string> WordsOf(const char* sText)
{
    std::vector<std::string> out;
    if (!g_pEngine || !sText)
        return out;
    CWordList words;
    WordListBegin(&words, sText);
    if (g_pEngine->Utility()->SplitWords(&words) == SPLIT_OK)
        for (int i = 0; i < words.m_nWords; ++i)
            out.emplace_back(words.m_Words[i]);
    return out;
}

bool DebugLevelSet()
{
    return GetConsoleVarFloat("debuglevel", 0.0f) > 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSpellObject

CSpellObject::CSpellObject()
    : m_bRemoveAtFirstUpdate(0)
{
    m_sModel = "Models\\Powerups\\TalentCard.abc";
    m_sSkin = "Skins\\Powerups\\TalentCard.dtx";
    m_sFxName = "TalentObject";
    m_sPickupFxName = "TalentPickUp";
}

CSpellObject::~CSpellObject() = default;

bool CSpellObject::DeckForbidsCards()
{
    return GameServices().DealsTalentDecks();
}

void CSpellObject::ApplyTalentRespawnOverride()
{
    if (const std::optional<float> fSeconds = GameServices().GetTalentRespawnOverride())
        m_fRespawnTime = *fSeconds;
}

void CSpellObject::CacheTalent()
{
    if (CSpellDef* pDef = FindSpellDef(m_sTalentKey.GetString()); pDef && g_pServerShell)
        g_pServerShell->CacheSpellDef(pDef, 1);
}

uint32_t CSpellObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (DeckForbidsCards()) {
            m_bRemoveAtFirstUpdate = 1;
            return 1;
        }
        if (CPickupObject::OnEngineMessage(msgId, pData, fData) != 0)
            return 1;
        if (fData == 1.0f || fData == 2.0f) {
            CPropValue value;
            if (ReadLevelProp("Guid", &value) && value.m_sString[0] != '\0')
                m_sTalentKey = value.m_sString;
            ApplyTalentRespawnOverride();
        }
        return 0;
    }
    case ENGMSG_FIRSTUPDATE:
        if (m_bRemoveAtFirstUpdate) {
            if (g_pEngine)
                g_pEngine->DeleteObject(m_hObject);
            return 0;
        }
        if (fData != 3.0f && g_pEngine && (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD))
            CacheTalent();
        return CPickupObject::OnEngineMessage(msgId, pData, fData);
    case ENGMSG_SAVE: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            g_pEngine->WriteString(h, m_sTalentKey.GetString());
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CPickupObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_sTalentKey = ReadSavedCString(h);
            if (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD)
                CacheTalent();
        }
        return nResult;
    }
    default: return CPickupObject::OnEngineMessage(msgId, pData, fData);
    }
}

int CSpellObject::GiveTo(ObjHandle hToucher)
{
    if (!g_pEngine)
        return 0;
    const CPlayer* pPlayer = CPlayer::FromHandle(hToucher);
    if (pPlayer && pPlayer->m_pClient &&
        PlayerTableHas(pPlayer->m_pClient->m_GivenTalents, m_sTalentKey.GetString())) {
        // A talent the player knows: the command runs; a multiplayer card
        // stays, a single-player card is used up without teaching anything.
        RunCommand(m_sCommand);
        if (IsMultiplayer())
            return 0;
        PlayPickupSound();
        OnPickedUp();
        return 0;
    }
    if (const MessageHandle h = g_pEngine->BeginObjectMessage(m_hObject, hToucher, OBJMSG_PICKUP)) {
        g_pEngine->WriteByte(h, ITEM_TALENT);
        g_pEngine->WriteString(h, m_sTalentKey.GetString());
        g_pEngine->WriteDWord(h, 1);
        g_pEngine->FinishMessage(h);
    }
    return 1;
}

void CSpellObject::OnPickedUp()
{
    if (m_fRespawnTime > 0.0f && g_pEngine) {
        // The waiting effect shows in multiplayer games too.
        const CString sWaitFx = g_ServerButes.GetString("General", "PowerupWaitFx", CString(""));
        m_WaitFxLink.Link(m_hObject, CreateMiniClientFX(m_hObject, sWaitFx.GetString(), 1));
    }
    CPickupObject::OnPickedUp();
}

int CSpellObject::Respawn(int bWithEffect)
{
    RemoveFxObject(m_WaitFxLink);
    RemoveFxObject(m_FxLink);
    if (!InitTalent() && g_pEngine) {
        g_pEngine->SetObjFlags(m_hObject, 0);
        g_pEngine->DeleteObject(m_hObject);
    }
    return CPickupObject::Respawn(bWithEffect);
}

int CSpellObject::InitTalent()
{
    return SetUpTalent();
}

int CSpellObject::SetUpTalent()
{
    if (!g_pEngine)
        return 0;
    const CSpellDef* pDef = FindSpellDef(m_sTalentKey.GetString());
    m_sPickupFxName = IsMultiplayer() ? "MP" : "";
    if (!pDef) {
        g_pEngine->ConsolePrintf("Talent Error in Object: (%s) - Could not find talent: (%s)",
                                 g_pEngine->GetNameOf(m_hObject), m_sTalentKey.GetString());
        return 0;
    }
    if (pDef->m_nTotem == TOTEM_NO_TOTEM)
        return 0;
    char sSkin[300];
    std::snprintf(sSkin, sizeof sSkin, "Skins\\Powerups\\Icons\\%s.dtx", m_sTalentKey.GetString());
    m_sSkin = sSkin;
    if (pDef->m_nTotem >= 0 && pDef->m_nTotem < kCardTotems) {
        const TotemLook& look = kTotemLooks[pDef->m_nTotem];
        m_sFxName = look.sFx;
        m_sRespawnFxName = look.sRespawnFx;
        m_sPickupFxName += look.sPickupFx;
    }
    m_vDims = Vector{34.0f, 20.0f, 34.0f};
    CEngineStream* pStream = nullptr;
    if (g_pEngine->OpenResource(m_sSkin.GetString(), &pStream) != 0)
        m_sSkin = "";
    if (pStream)
        pStream->Release();
    g_pEngine->SetModelFiles(m_hObject, m_sModel.GetString(), m_sSkin.GetString());
    if (IsMultiplayer()) {
        if (const MessageHandle h = g_pEngine->BeginObjectEffectMessage(m_hObject)) {
            g_pEngine->WriteByte(h, SFX_TALENTCARD);
            g_pEngine->WriteByte(h, static_cast<uint8_t>(pDef->m_nTotem));
            g_pEngine->WriteString(h, m_sTalentKey.GetString());
            g_pEngine->FinishMessage(h);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CRandomSpellObject

CRandomSpellObject::CRandomSpellObject() = default;
CRandomSpellObject::~CRandomSpellObject() = default;

uint32_t CRandomSpellObject::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CSpellObject::OnEngineMessage(msgId, pData, fData);
        if (m_bRemoveAtFirstUpdate)
            return nResult;
        if (fData != 1.0f && fData != 2.0f)
            return nResult;
        BuildCandidates();
        if (m_Candidates.empty())
            return 1;
        ApplyTalentRespawnOverride();
        return 0;
    }
    case ENGMSG_SAVE: {
        const uint32_t nResult = CSpellObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            // The count is a byte: at most 255 keys are kept.
            const size_t nCount = std::min<size_t>(m_Candidates.size(), 255);
            g_pEngine->WriteByte(h, static_cast<uint8_t>(nCount));
            size_t n = 0;
            for (auto it = m_Candidates.begin(); n < nCount; ++it, ++n)
                g_pEngine->WriteString(h, it->c_str());
        }
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CSpellObject::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine) {
            m_Candidates.clear();
            const uint8_t nCount = g_pEngine->ReadByte(h);
            // No more keys than the record holds.
            for (uint8_t i = 0; i < nCount && g_pEngine->GetMessageBytesLeft(h) > 0; ++i) {
                const CString sKey = ReadSavedCString(h);
                m_Candidates.insert(sKey.GetString());
            }
        }
        return nResult;
    }
    default: return CSpellObject::OnEngineMessage(msgId, pData, fData);
    }
}

void CRandomSpellObject::BuildCandidates()
{
    m_Candidates.clear();
    CPropValue value;
    if (ReadLevelProp("AddTalents", &value))
        for (const std::string& sKey : WordsOf(value.m_sString))
            if (FindSpellDef(sKey.c_str()))
                m_Candidates.insert(sKey);
    for (int nTotem = 0; nTotem < kCardTotems; ++nTotem) {
        if (!PropIsSet(kTotemNames[nTotem]))
            continue;
        zSList list;
        GetSpellDefsByTotem(nTotem, list);
        AddAll(m_Candidates, list);
    }
    for (int n = 0; n < kKinds; ++n) {
        if (!PropIsSet(kKindNames[n]))
            continue;
        zSList list;
        GetSpellDefsBySpellBits(KindBit(n), list);
        AddAll(m_Candidates, list);
    }
    for (int nTotem = 0; nTotem < kCardTotems; ++nTotem) {
        if (!PropIsSet(kRemoveTotemNames[nTotem]))
            continue;
        zSList list;
        GetSpellDefsByTotem(nTotem, list);
        RemoveAll(m_Candidates, list);
    }
    for (int n = 0; n < kKinds; ++n) {
        if (!PropIsSet(kRemoveKindNames[n]))
            continue;
        zSList list;
        GetSpellDefsBySpellBits(KindBit(n), list);
        RemoveAll(m_Candidates, list);
    }
    if (ReadLevelProp("RemoveTalents", &value))
        for (const std::string& sKey : WordsOf(value.m_sString))
            m_Candidates.erase(sKey);
    for (auto it = m_Candidates.begin(); it != m_Candidates.end();) {
        const CSpellDef* pDef = FindSpellDef(it->c_str());
        if (!pDef || pDef->m_nTotem == TOTEM_NO_TOTEM || !IsRetailTalentKey(it->c_str()))
            it = m_Candidates.erase(it);
        else
            ++it;
    }
}

int CRandomSpellObject::InitTalent()
{
    if (!g_pEngine)
        return 0;
    const char* sName = g_pEngine->GetNameOf(m_hObject);
    if (m_Candidates.empty()) {
        if (DebugLevelSet())
            g_pEngine->ConsolePrintf("CSpellObject (name: %s) - All Talents for this object were "
                                     "restricted so the object was removed!",
                                     sName);
        return 0;
    }
    if (m_Candidates.size() == 1) {
        m_sTalentKey = m_Candidates.begin()->c_str();
        return SetUpTalent();
    }
    std::vector<std::string> keys(m_Candidates.begin(), m_Candidates.end());
    while (!keys.empty()) {
        const size_t nIndex = static_cast<size_t>(crt::Rand()) % keys.size();
        if (std::strcmp(keys[nIndex].c_str(), m_sTalentKey.GetString()) != 0) {
            m_sTalentKey = keys[nIndex].c_str();
            if (SetUpTalent() == 1)
                return 1;
        }
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(nIndex));
    }
    if (DebugLevelSet())
        g_pEngine->ConsolePrintf("CSpellObject (name: %s) - Couldn't find a suitable Talent out of "
                                 "%d Talents so the object was removed!",
                                 sName, static_cast<int>(m_Candidates.size()));
    return 0;
}
