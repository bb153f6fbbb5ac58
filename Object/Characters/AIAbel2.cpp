#include "Characters/AIAbel2.h"

#include "Characters/AIAbel2Brain.h"
#include "Framework/ObjectQueries.h"
#include "Module/EngineInterface.h"

namespace {

constexpr char kSource[] = "AIAbel2";

}  // namespace

BEGIN_PROPERTIES(CAIAbel2)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kAbelModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN),
    PropString("FirstBloodTrg", "", PROPFLAG_OBJECTLINK), PropString("FirstBloodMsg", "", 0),
    PropString("SecondStageTrg", "", PROPFLAG_OBJECTLINK), PropString("SecondStageMsg", "", 0),
    END_PROPERTIES REGISTER_CLASS(CAIAbel2, CAIBase, 0, nullptr, nullptr)

        CAIAbel2::CAIAbel2()
    : CAIBoss(kAbelCharacterId, "Abel2")
{
}

uint32_t CAIAbel2::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    CString* const strings[] = {&m_sFirstBloodTrg, &m_sFirstBloodMsg, &m_sSecondStageTrg,
                                &m_sSecondStageMsg};
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f || fData == 2.0f) {
            const char* const names[] = {"FirstBloodTrg", "FirstBloodMsg", "SecondStageTrg",
                                         "SecondStageMsg"};
            CPropValue value;
            for (size_t i = 0; i < std::size(names); ++i)
                if (g_pEngine->ReadPropAny(names[i], &value) == 0)
                    *strings[i] = value.m_sString;
        }
        ApplyBoss(kAbelCharacterId, "Abel2");
        return 0;
    case ENGMSG_FIRSTUPDATE:
        if (fData != 3.0f) {
            SetObjectVisible(m_hObject, false);
            SetAlignment(ALIGNMENT_EVIL);
        }
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        SaveOrLoadTexts(msgId, pData, nResult, {strings[0], strings[1], strings[2], strings[3]},
                        kSource, 240, 254);
        SaveOrLoadPause(msgId, EngineDataToHandle(pData), nResult);
        break;
    default: break;
    }
    return nResult;
}

void CAIAbel2::SaveOrLoadPause(uint32_t msgId, MessageHandle h, uint32_t nResult)
{
    if (!g_pEngine || !h)
        return;
    auto* pBrain = dynamic_cast<CAIAbel2Brain*>(m_pBrain);
    CAITimer pause;  // stands in for a missing brain's, so the bytes match
    CAITimer& timer = pBrain ? pBrain->m_PauseTimer : pause;
    if (msgId == ENGMSG_SAVE)
        timer.Save(h);
    else if (msgId == ENGMSG_LOAD && nResult == 0)
        timer.LoadAppended(h);
}

int CAIAbel2::CreateBrain()
{
    return CreateCharacterBrain<CAIAbel2Brain>(*this, AIMOOD_IDLE);
}

void CAIAbel2::OnDamageAbsorbed(ObjHandle hSender)
{
    if (m_pBrain && hSender && ObjectDerivesFrom(hSender, "CDamageVolumeBrush"))
        m_pBrain->KillHint();
}
