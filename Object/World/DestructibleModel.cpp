#include "World/DestructibleModel.h"

#include "Framework/ObjectMsgs.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"
#include "Shell/ServerShell.h"
#include "World/DamageGroupProps.h"
#include "World/DamageModel.h"
#include "Framework/SavedText.h"

BEGIN_PROPERTIES(CDestructibleModel)
PropBool("Visible", true), PropBool("Solid", true), PropBool("Gravity", true),
    PropBool("Shadow", true),
    PropString("InitFilename", "", PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_LOCALDIMS),
    PropString("InitSkin", "", PROPFLAG_FILENAME), PropString("InitAnim", ""),
    PropString("DamageFilename", "", PROPFLAG_FILENAME),
    PropString("DamageSkin", "", PROPFLAG_FILENAME), PropReal("HitPoints", 100.0f),
    PropBool("Chrome", false), DAMAGE_GROUP_PROPERTIES(PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(CDestructibleModel, CQelBase, 0, nullptr, nullptr)

        static_assert(std::size(s_PropDefs_CDestructibleModel) == 30,
                      "29 destructible model properties");

void PreloadDebrisGroups()
{
    if (!g_pEngine || !g_pServerShell || !(g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD))
        return;
    static const char* const kGroups[] = {
        "StoneDebris",   "MetalDebris",   "WoodDebris",  "EnergyDebris", "GlassDebris",
        "TerrainDebris", "PlasticDebris", "FleshDebris", "LiquidDebris", "ExplodingDebris",
    };
    for (const char* sGroup : kGroups)
        g_pServerShell->CacheClientFx(sGroup);
}

// The hit points stay 0 as the level format has them: a placed model
// without HitPoints breaks at its first update, as a door does.
CDestructibleModel::CDestructibleModel()
    : CQelBase(OBJTYPE_MODEL),
      m_fHitPoints(0.0f),
      m_bChrome(0),
      m_bUntouchable(0)
{
    AddAggregate(&m_Damage);
}

CDestructibleModel::~CDestructibleModel() = default;

uint32_t CDestructibleModel::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            if (IsCreatedFromLevel(fData))
                ReadProps(pRecord);
            if (m_bChrome)
                pRecord->m_dwFlags |= kChromeFlag;
            pRecord->m_dwFlags |= kDestructibleModelFlags;
        }
        break;
    case ENGMSG_FIRSTUPDATE:
        if (!IsRestoredFromSave(fData))
            FirstUpdate();
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return SaveOrLoadAfterBase<CQelBase>(
            this, msgId, pData, fData,
            [this](MessageHandle h, bool bSave) { bSave ? Save(h) : Load(h); });
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CDestructibleModel::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    switch (msgId) {
    case OBJMSG_ALTERHEALTH:
        if (m_bUntouchable)
            return 0;
        if (hRead && g_pEngine) {
            RewindMessage(msgId, hRead);
            const float fAmount = g_pEngine->ReadFloat(hRead);
            RewindMessage(msgId, hRead);
            if (fAmount < 0.0f && !m_sDamageFilename.IsEmpty() && !m_sDamageSkin.IsEmpty())
                g_pEngine->SetModelFiles(m_hObject, m_sDamageFilename.GetString(),
                                         m_sDamageSkin.GetString());
        }
        break;
    case OBJMSG_ACCELERATE:
        if (m_bUntouchable)
            return 0;
        break;
    case OBJMSG_SETUNTOUCHABLE:
        if (hRead && g_pEngine) {
            RewindMessage(msgId, hRead);
            m_bUntouchable = g_pEngine->ReadByte(hRead);
            RewindMessage(msgId, hRead);
            uint32_t dwRender = g_pEngine->GetRenderFlags(m_hObject);
            dwRender = m_bUntouchable ? (dwRender | 0x1u) : (dwRender & ~0x1u);
            g_pEngine->SetRenderFlags(m_hObject, dwRender);
        }
        break;
    default: break;
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CDestructibleModel::ReadProps(CObjectCreateRecord* pRecord)
{
    CPropValue v;
    if (ReadLevelProp("InitFilename", &v) && v.m_sString[0])
        CopyRecordText(pRecord->m_sFilename, v.m_sString);
    if (ReadLevelProp("InitSkin", &v) && v.m_sString[0])
        CopyRecordText(pRecord->m_sSkinName, v.m_sString);
    if (ReadLevelProp("InitAnim", &v) && v.m_sString[0])
        m_sInitAnim = v.m_sString;
    if (ReadLevelProp("DamageFilename", &v) && v.m_sString[0])
        m_sDamageFilename = v.m_sString;
    if (ReadLevelProp("DamageSkin", &v) && v.m_sString[0])
        m_sDamageSkin = v.m_sString;
    if (ReadLevelProp("HitPoints", &v))
        m_fHitPoints = v.m_fReal;
    if (ReadLevelProp("Chrome", &v))
        m_bChrome = v.m_bBool ? 1 : 0;
}

void CDestructibleModel::FirstUpdate()
{
    SetUpModelHealth(&m_Damage, m_hObject, m_fHitPoints);
    if (!g_pEngine)
        return;
    if (!m_sInitAnim.IsEmpty())
        SetAnimation(m_sInitAnim.GetString(), false, 1.0f);
    if (g_pEngine->CurrentAnimation(m_hObject) != -1) {
        g_pEngine->ObjectOp108(m_hObject, 0);
        SizeBoxToCurrentAnimation(m_hObject, true);
    }
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
    g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
    PreloadDebris();
}

// The three names, the hit points, Chrome and the untouchable state; no
// guard words.
void CDestructibleModel::Save(MessageHandle hWrite) const
{
    g_pEngine->WriteString(hWrite, m_sDamageFilename.GetString());
    g_pEngine->WriteString(hWrite, m_sDamageSkin.GetString());
    g_pEngine->WriteString(hWrite, m_sInitAnim.GetString());
    g_pEngine->WriteFloat(hWrite, m_fHitPoints);
    g_pEngine->WriteDWord(hWrite, m_bChrome);
    g_pEngine->WriteDWord(hWrite, m_bUntouchable);
}

void CDestructibleModel::Load(MessageHandle hRead)
{
    m_sDamageFilename = ReadSavedCString(hRead);
    m_sDamageSkin = ReadSavedCString(hRead);
    m_sInitAnim = ReadSavedCString(hRead);
    m_fHitPoints = g_pEngine->ReadFloat(hRead);
    m_bChrome = g_pEngine->ReadDWord(hRead) ? 1 : 0;
    m_bUntouchable = g_pEngine->ReadDWord(hRead) ? 1 : 0;
    if (m_bChrome)
        g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) | kChromeFlag);
    PreloadDebris();
}
