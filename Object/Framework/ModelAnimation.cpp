#include "Framework/ModelAnimation.h"

#include "Module/EngineInterface.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Model animation

int SetModelAnimation(ObjHandle hObject, const char* sAnimation, bool bLoop, float fScale)
{
    if (!g_pEngine || !sAnimation)
        return 0;
    return SetModelAnimationIndex(hObject, g_pEngine->FindAnimation(hObject, sAnimation), bLoop,
                                  fScale);
}

int SetModelAnimationIndex(ObjHandle hObject, int32_t nAnimation, bool bLoop, float fScale)
{
    if (nAnimation == -1 || !g_pEngine)
        return 0;

    bool bChanged = false;
    if (g_pEngine->CurrentAnimation(hObject) == nAnimation) {
        // Asking again for a running looping animation with loop set leaves
        // it running; anything else starts it over.
        if (!(g_pEngine->GetAnimationLoop(hObject) && bLoop))
            g_pEngine->RestartAnimation(hObject);
    } else {
        g_pEngine->PlayAnimation(hObject, nAnimation);
        bChanged = true;
    }
    g_pEngine->SetAnimationLoop(hObject, bLoop);

    if (fScale != 1.0f)
        g_pEngine->SetScale(hObject, Vector{fScale, fScale, fScale});
    else if (!bChanged)
        return 1;

    Vector vBox;
    if (g_pEngine->Utility()->GetAnimationBox(hObject, nAnimation, &vBox) == 0) {
        vBox.x *= fScale;
        vBox.y *= fScale;
        vBox.z *= fScale;
        g_pEngine->Physics()->SetCollisionExtents(hObject, vBox, 1);
    }
    return 1;
}
