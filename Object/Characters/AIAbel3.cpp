#include "Characters/AIAbel3.h"

#include "Characters/AIAbel3Brain.h"
#include "Framework/ObjectQueries.h"
#include "Module/EngineInterface.h"

#include <runtime/PlainText.h>

namespace {

constexpr char kSource[] = "AIAbel3";

// A level text of exactly two words: a target name and its trigger text.
// Any other form leaves both empty.
void ReadPair(const char* sProperty, CString* pTarget, CString* pMessage)
{
    CPropValue value;
    if (!g_pEngine || g_pEngine->ReadPropAny(sProperty, &value) != 0)
        return;
    CWordList words;
    WordListBegin(&words, value.m_sString);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords != 2)
        return;
    *pTarget = words.m_Words[0];
    *pMessage = words.m_Words[1];
}

}  // namespace

// "Messages" and "Invulnerable" take the places of CAIBase's entries: here
// "Invulnerable" is a target and a text.
BEGIN_PROPERTIES(CAIAbel3)
PropGroup("Properties", PROPFLAG_GROUP3 | PROPFLAG_HIDDEN),
    PropString("ModelName", kAbelModel,
               PROPFLAG_GROUP3 | PROPFLAG_FILENAME | PROPFLAG_DIMS | PROPFLAG_HIDDEN),
    PropGroup("Arsenal", PROPFLAG_GROUP4 | PROPFLAG_HIDDEN), PropGroup("Messages", PROPFLAG_GROUP1),
    PropString("Invulnerable", "", PROPFLAG_GROUP1), PropString("EndDazed", "", PROPFLAG_GROUP1),
    END_PROPERTIES REGISTER_CLASS(CAIAbel3, CAIBase, 0, nullptr, nullptr)

        CAIAbel3::CAIAbel3()
    : CAIBoss(kAbelCharacterId, "Abel3")
{
}

uint32_t CAIAbel3::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CAIBase::OnEngineMessage(msgId, pData, fData);
    if (!g_pEngine)
        return nResult;
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (fData == 1.0f || fData == 2.0f) {
            ReadPair("Invulnerable", &m_sInvulnerableTarget, &m_sInvulnerableMessage);
            ReadPair("EndDazed", &m_sEndDazedTarget, &m_sEndDazedMessage);
        }
        ApplyBoss(kAbelCharacterId, "Abel3");
        return 0;
    case ENGMSG_FIRSTUPDATE:
        // Fresh or restored: damage never takes him to 0.
        m_sDazedAnim = GetAttributeString("DazedAnimation", "Dazed");
        m_Damage.SetDamageable(false);
        m_bNoRetreat = 1;
        if (fData != 3.0f)
            SetAlignment(ALIGNMENT_EVIL);
        break;
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        SaveOrLoadTexts(msgId, pData, nResult,
                        {&m_sInvulnerableTarget, &m_sInvulnerableMessage, &m_sEndDazedTarget,
                         &m_sEndDazedMessage},
                        kSource, 278, 295);
        break;
    default: break;
    }
    return nResult;
}

int CAIAbel3::CreateBrain()
{
    return CreateCharacterBrain<CAIAbel3Brain>(*this, AIMOOD_AGGRESSIVE);
}

bool CAIAbel3::IsDazed() const
{
    const auto* pBrain = dynamic_cast<const CAIAbel3Brain*>(m_pBrain);
    return pBrain && pBrain->m_nState == ABEL3STATE_DAZED;
}

const char* CAIAbel3::GetIdleAnim()
{
    return IsDazed() ? m_sDazedAnim.GetString() : CAIBase::GetIdleAnim();
}

const char* CAIAbel3::GetWalkAnim()
{
    return IsDazed() ? m_sDazedAnim.GetString() : CAIBase::GetWalkAnim();
}

void CAIAbel3::OnTriggerString(const char* sText, ObjHandle hSender)
{
    if (sText && crt::CompareNoCase(sText, "DAZED") == 0) {
        if (auto* pBrain = dynamic_cast<CAIAbel3Brain*>(m_pBrain))
            pBrain->BeginDazed();
        return;
    }
    CAIBase::OnTriggerString(sText, hSender);
}

uint32_t CAIAbel3::OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    if (hSender && ObjectDerivesFrom(hSender, "CClientFX"))
        return 0;
    return CAIBoss::OnAlterHealth(hSender, msgId, hRead);
}
