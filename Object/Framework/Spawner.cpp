#include "Framework/Spawner.h"

#include "Module/EngineInterface.h"
#include "Framework/ObjectMsgs.h"
#include "Framework/SoundsAndEffects.h"
#include "Framework/ObjectSpawning.h"

#include <cstring>
#include <runtime/PlainText.h>

void (*g_pfnSpawnerSetCanBeAttacked)(ObjHandle, bool) = nullptr;

BEGIN_PROPERTIES(CSpawner)
PropString("SpawnObject", ""), PropVector("MinVelocity", 0.0f, 0.0f, 0.0f),
    PropVector("MaxVelocity", 0.0f, 0.0f, 0.0f), PropString("Sound", ""),
    PropReal("SoundRadius", CSpawner::kDefaultSoundRadius), PropBool("UseTriggerObjPos", false),
    PropBool("StartActive", false), PropLongInt("RespawnCount", -1), PropReal("RespawnRate", 1.0f),
    PropBool("CanBeAttacked", true),
    END_PROPERTIES REGISTER_CLASS(CSpawner, CQelBase, 0, nullptr, nullptr)

        namespace
{

    // A text handle for a non-empty text, else 0.
    TextHandle MakeTextOrNone(const char* sText)
    {
        return (sText && *sText) ? g_pEngine->MakeText(sText) : 0;
    }

    void FreeTextHandle(TextHandle * pText)
    {
        if (*pText && g_pEngine)
            g_pEngine->FreeText(*pText);
        *pText = 0;
    }

}  // namespace

CSpawner::CSpawner()
    : CQelBase(OBJTYPE_PLAIN),
      m_hSound(0),
      m_hSpawnObject(0),
      m_vMinVelocity{},
      m_vMaxVelocity{},
      m_fSoundRadius(kDefaultSoundRadius),
      m_bUseTriggerObjPos(0),
      m_bStartActive(0),
      m_nRespawnCount(-1),
      m_fRespawnRate(1.0f),
      m_bCanBeAttacked(1)
{
}

CSpawner::~CSpawner()
{
    FreeTextHandle(&m_hSound);
    FreeTextHandle(&m_hSpawnObject);
}

void CSpawner::ReadProps()
{
    if (!g_pEngine)
        return;
    CPropValue value{};
    if (g_pEngine->ReadPropAny("SpawnObject", &value) == 0) {
        FreeTextHandle(&m_hSpawnObject);
        m_hSpawnObject = MakeTextOrNone(value.m_sString);
    }
    if (g_pEngine->ReadPropAny("MinVelocity", &value) == 0)
        m_vMinVelocity = value.m_vVector;
    if (g_pEngine->ReadPropAny("MaxVelocity", &value) == 0)
        m_vMaxVelocity = value.m_vVector;
    if (g_pEngine->ReadPropAny("Sound", &value) == 0) {
        FreeTextHandle(&m_hSound);
        m_hSound = MakeTextOrNone(value.m_sString);
    }
    if (g_pEngine->ReadPropAny("SoundRadius", &value) == 0)
        m_fSoundRadius = value.m_fReal;
    if (g_pEngine->ReadPropAny("UseTriggerObjPos", &value) == 0)
        m_bUseTriggerObjPos = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("StartActive", &value) == 0)
        m_bStartActive = value.m_bBool ? 1 : 0;
    if (g_pEngine->ReadPropAny("RespawnCount", &value) == 0)
        m_nRespawnCount = value.m_nLong;
    if (g_pEngine->ReadPropAny("RespawnRate", &value) == 0)
        m_fRespawnRate = value.m_fReal;
    if (g_pEngine->ReadPropAny("CanBeAttacked", &value) == 0)
        m_bCanBeAttacked = value.m_bBool ? 1 : 0;
}

void CSpawner::StartTimer()
{
    g_pEngine->ScheduleUpdate(m_hObject, m_fRespawnRate);
    g_pEngine->SetIdleTimeout(m_hObject, 0.0f);
}

void CSpawner::StopTimer()
{
    g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
    g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
}

uint32_t CSpawner::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    if (!g_pEngine)
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f)
            ReadProps();
        break;

    case ENGMSG_FIRSTUPDATE:
        if (m_bStartActive) {
            StartTimer();
        } else {
            g_pEngine->SetIdleTimeout(m_hObject, 1.0f);
            g_pEngine->SetActivity(m_hObject, ACTIVITY_IDLETIMEOUT);
        }
        g_pEngine->SetRenderFlags(m_hObject,
                                  g_pEngine->GetRenderFlags(m_hObject) | RENDERFLAG_HIDDEN);
        break;

    case ENGMSG_UPDATE:
        // Only a positive count runs down: -1 stays "without limit" however
        // long the spawner runs, and 0 means one last spawn.
        if (m_nRespawnCount > 0)
            --m_nRespawnCount;
        Spawn(0);
        if (m_nRespawnCount == 0)
            g_pEngine->ScheduleUpdate(m_hObject, 0.0f);
        else
            StartTimer();
        break;

    case ENGMSG_SAVE: SaveBlock(EngineDataToHandle(pData)); break;

    case ENGMSG_LOAD: LoadBlock(EngineDataToHandle(pData)); break;

    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

uint32_t CSpawner::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    RewindMessage(msgId, hRead);
    if (msgId == OBJMSG_TRIGGER && g_pEngine) {
        char sText[kTriggerTextSize] = "";
        if (hRead)
            g_pEngine->ReadString(hRead, sText, sizeof(sText));
        if (crt::CompareNoCase(sText, "START") == 0)
            StartTimer();
        else if (crt::CompareNoCase(sText, "STOP") == 0)
            StopTimer();
        else
            Spawn(hSender);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

bool CSpawner::Spawn(ObjHandle hSender)
{
    if (!g_pEngine || !m_hSpawnObject)
        return false;

    const ObjHandle hPlace = (m_bUseTriggerObjPos && hSender) ? hSender : m_hObject;
    Vector vPos;
    Rotation rRot;
    g_pEngine->GetPosition(hPlace, &vPos);
    g_pEngine->GetOrientation(hPlace, &rRot);

    char sSpawn[kMaxSpawnText + 1];
    const char* sText = g_pEngine->GetText(m_hSpawnObject);
    std::strncpy(sSpawn, sText ? sText : "", kMaxSpawnText);
    sSpawn[kMaxSpawnText] = '\0';

    Vector vVelocity;
    vVelocity.x = g_pEngine->RandomFloat(m_vMinVelocity.x, m_vMaxVelocity.x);
    vVelocity.y = g_pEngine->RandomFloat(m_vMinVelocity.y, m_vMaxVelocity.y);
    vVelocity.z = g_pEngine->RandomFloat(m_vMinVelocity.z, m_vMaxVelocity.z);
    const ObjHandle hSpawned = SpawnObjectFromString(sSpawn, vPos, rRot, vVelocity);
    // An AI character created here takes "CanBeAttacked".
    if (hSpawned && g_pfnSpawnerSetCanBeAttacked)
        g_pfnSpawnerSetCanBeAttacked(hSpawned, m_bCanBeAttacked != 0);

    // The sound plays whether or not the object could be created.
    if (m_hSound)
        PlaySoundFromPos(vPos, g_pEngine->GetText(m_hSound), m_fSoundRadius, 1, false, false, false,
                         100);
    return true;
}

void CSpawner::SaveBlock(MessageHandle hWrite)
{
    if (!hWrite)
        return;
    g_pEngine->WriteText(hWrite, m_hSound);
    g_pEngine->WriteText(hWrite, m_hSpawnObject);
    g_pEngine->WriteVector(hWrite, m_vMinVelocity);
    g_pEngine->WriteVector(hWrite, m_vMaxVelocity);
    g_pEngine->WriteFloat(hWrite, m_fSoundRadius);
    g_pEngine->WriteFloat(hWrite, m_fRespawnRate);
    g_pEngine->WriteByte(hWrite, m_bUseTriggerObjPos);
    g_pEngine->WriteByte(hWrite, m_bStartActive);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nRespawnCount));
    g_pEngine->WriteByte(hWrite, m_bCanBeAttacked ? 1 : 0);
}

void CSpawner::LoadBlock(MessageHandle hRead)
{
    if (!hRead)
        return;
    // A text saved empty comes back as no text.
    auto readText = [hRead](TextHandle* pText) {
        FreeTextHandle(pText);
        TextHandle hText = g_pEngine->ReadText(hRead);
        const char* s = hText ? g_pEngine->GetText(hText) : "";
        if (hText && (!s || !*s)) {
            g_pEngine->FreeText(hText);
            hText = 0;
        }
        *pText = hText;
    };
    readText(&m_hSound);
    readText(&m_hSpawnObject);
    g_pEngine->ReadVector(hRead, &m_vMinVelocity);
    g_pEngine->ReadVector(hRead, &m_vMaxVelocity);
    m_fSoundRadius = g_pEngine->ReadFloat(hRead);
    m_fRespawnRate = g_pEngine->ReadFloat(hRead);
    m_bUseTriggerObjPos = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_bStartActive = g_pEngine->ReadByte(hRead) ? 1 : 0;
    m_nRespawnCount = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    m_bCanBeAttacked = g_pEngine->ReadByte(hRead) ? 1 : 0;
}
