#include "AI/AIBase.h"

#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"

int CAIBase::PredictTalentPath(ObjHandle hInstance, Vector* pvPoint)
{
    if (!g_pEngine || !hInstance || !pvPoint)
        return 0;
    Vector vOwn{}, vFrom{};
    g_pEngine->GetPosition(m_hObject, &vOwn);
    g_pEngine->GetPosition(hInstance, &vFrom);
    const Vector d = VecSub(vOwn, vFrom);
    const float L = VecMag(d);
    if (!(L > 0.0f) || !std::isfinite(L))
        return 0;
    const Vector n = VecScale(d, 1.0f / L);
    Rotation rRot;
    g_pEngine->GetOrientation(hInstance, &rRot);
    Vector vUp, vRight, f;
    g_pEngine->RotationAxes(rRot, &vUp, &vRight, &f);
    const float h = VecDot(n, f);
    if (!(h > 0.0f))
        return 0;
    *pvPoint = VecAdd(vFrom, VecScale(f, L * h));
    return 1;
}
