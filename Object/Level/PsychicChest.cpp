#include "Level/PsychicChest.h"

#include "AI/AIUtilities.h"
#include "Level/EffectHelpers.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

BEGIN_PROPERTIES(CPsychicChest)
PropBool("Small", true), END_PROPERTIES
    REGISTER_CLASS(CPsychicChest, BaseClass, 0, nullptr, nullptr)

        namespace
{
    // Visible, 0x200, object and world solid, touch notify, gravity, 0x80000.
    constexpr uint32_t kChestFlags = 0xB6201;
    constexpr char kChestModel[] = "Models\\WorldObjects\\GovtHQ\\TreasureBox.abc";
    constexpr char kChestSkin[] = "Skins\\WorldObjects\\GovtHQ\\TreasureBox.dtx";
}  // namespace

CPsychicChest::CPsychicChest()
    : m_bClosed(1),
      m_hOpener(0)
{
}

CPsychicChest* CPsychicChest::FromHandle(ObjHandle hObject)
{
    if (!g_pEngine || !hObject)
        return nullptr;
    const ClassHandle hClass = g_pEngine->FindClass("CPsychicChest");
    if (!hClass || !g_pEngine->ClassDerivesFrom(g_pEngine->GetClassOf(hObject), hClass))
        return nullptr;
    return static_cast<CPsychicChest*>(g_pEngine->ObjectOf(hObject));
}

uint32_t CPsychicChest::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    EngineServer* e = g_pEngine;
    if (!e)
        return BaseClass::OnEngineMessage(msgId, pData, fData);
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            // "Small" is read and has no effect.
            CPropValue value;
            if (IsCreatedFromLevel(fData))
                ReadLevelProp("Small", &value);
            pRecord->m_nObjectType = OBJTYPE_MODEL;
            pRecord->m_dwFlags = kChestFlags;
            CopyRecordText(pRecord->m_sFilename, kChestModel);
            CopyRecordText(pRecord->m_sSkinName, kChestSkin);
        }
        break;
    case ENGMSG_FIRSTUPDATE: {
        const int32_t nAnim = e->FindAnimation(m_hObject, "Closed");
        if (nAnim >= 0) {
            e->PlayAnimation(m_hObject, nAnim);
            Vector vDims{};
            e->GetAnimationExtents(m_hObject, nAnim, &vDims);
            e->SetExtents(m_hObject, vDims);
        }
        e->ObjectOp108(m_hObject, 0);
        break;
    }
    case ENGMSG_TOUCHNOTIFY: {
        const ObjHandle hToucher = EngineDataToHandle(pData);
        const ClassHandle hPlayer = e->FindClass("CPlayer");
        if (m_bClosed && hToucher && hPlayer &&
            e->ClassDerivesFrom(e->GetClassOf(hToucher), hPlayer)) {
            const int32_t nAnim = e->FindAnimation(m_hObject, "Opening");
            if (nAnim >= 0)
                e->PlayAnimation(m_hObject, nAnim);
            e->SetAnimationLoop(m_hObject, false);
            m_bClosed = 0;
            StartClientFX(m_hObject, "ChestOpening", 0);
            m_hOpener = hToucher;
        }
        break;
    }
    case ENGMSG_ANIMKEY:
        ForEachStatement(static_cast<const char*>(pData), [this](const CWordList& words) {
            for (int i = 0; i < words.m_nWords; ++i)
                if (crt::CompareNoCase(words.m_Words[i], "Opened") == 0)
                    StartClientFX(m_hObject, "ChestOpen", 0);
        });
        break;
    default: break;
    }
    return BaseClass::OnEngineMessage(msgId, pData, fData);
}
