#include "Characters/AITed.h"

#include "Module/EngineInterface.h"

namespace {

constexpr int32_t kTedId = 57;
constexpr char kTedSet[] = "AITed";
constexpr float kTedAlpha = 0.9f;

}  // namespace

BEGIN_PROPERTIES(CAITed)
AI_VARIANT_PROPERTIES("models\\characters\\ted_1.abc"), END_PROPERTIES
    REGISTER_CLASS(CAITed, CAIBase, 0, nullptr, nullptr)

        CAITed::CAITed()
{
    m_nCharacterId = kTedId;
    m_sAttributeSet = kTedSet;
    // A placed Ted takes its "Invulnerable" property instead at precreate.
    m_bInvulnerable = 1;
}

uint32_t CAITed::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = FamilyEngineMessage(*this, msgId, pData, fData, ALIGNMENT_NEUTRAL);
    switch (msgId) {
    case ENGMSG_PRECREATE: ApplyVariant(*this, kTedId, kTedSet, kVariantClearsWeapon); return 0;
    case ENGMSG_FIRSTUPDATE:
        // Fresh or restored: see-through, shadowless and rooted to its place.
        if (g_pEngine) {
            float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
            g_pEngine->GetColor(m_hObject, &r, &g, &b, &a);
            g_pEngine->SetColor(m_hObject, r, g, b, kTedAlpha);
            g_pEngine->SetObjFlags(m_hObject, g_pEngine->GetObjFlags(m_hObject) & ~OBJFLAG_SHADOW);
            g_pEngine->SetRenderFlags(m_hObject,
                                      g_pEngine->GetRenderFlags(m_hObject) & ~RENDERFLAG_BIT0);
        }
        m_fWalkSpeed = 0.0f;
        m_fRunSpeed = 0.0f;
        return nResult;
    default: return nResult;
    }
}
