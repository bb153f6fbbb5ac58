// Fuzz target: trigger texts sent to an AI character of a small world. The
// input's lines are the texts; each is delivered as a trigger message and a
// few updates run. The queue must keep its limit and its count, the hold
// count never goes below zero, and nothing may hang or crash.
#include "AI/AIBase.h"
#include "AI/AIScript.h"
#include "Framework/TriggerMsgs.h"
#include "Module/fuzz/FuzzWorld.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char kWorld[] = "bounds -2000 -100 -2000 2000 600 2000\n"
                      "box -2000 -20 -2000 2000 0 2000\n"
                      "object CPathPoint\nName Walk0\nPos 0 40 200\nAIKey 1\nAutoLink 1\nend\n"
                      "object CPathPoint\nName Walk1\nPos 200 40 200\nAIKey 1\nAutoLink 1\nend\n"
                      "object CAIBase\nName Guard\nPos 0 40 0\nend\n"
                      "object CAIBase\nName Other\nPos 300 40 0\nend\n";

// The most texts and frames one input runs.
constexpr int kMaxTexts = 64;
constexpr int kFramesPerText = 3;

void Check(const CAIBase* pAI)
{
    int nQueued = 0;
    for (const CAIScript* p = pAI->m_Scripts.m_pFirst; p; p = p->m_pNextScript) {
        if (++nQueued > kAIMaxScripts || p->m_nCmds <= 0)
            std::abort();
    }
    if (nQueued != pAI->m_nScripts || pAI->m_nHoldCount < 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::Engine& e = fuzz_world::TheEngine();
    if (e.LoadWorldText("scriptworld", kWorld) != 0 || e.StartLevel() != 0)
        std::abort();
    e.RunFrames(3);
    const std::string sInput(reinterpret_cast<const char*>(pData), nSize);
    size_t nPos = 0;
    for (int n = 0; n < kMaxTexts && nPos <= sInput.size(); ++n) {
        size_t nEnd = sInput.find('\n', nPos);
        if (nEnd == std::string::npos)
            nEnd = sInput.size();
        const std::string sText = sInput.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        const ObjListHandle hList = e.ListObjectsNamed("Guard");
        const ObjHandle hGuard = e.GetObjectListCount(hList) ? e.GetObjectListItem(hList, 0) : 0;
        e.FreeObjectList(hList);
        if (!hGuard)
            break;  // a script may have removed it
        SendTriggerText(nullptr, hGuard, sText.c_str());
        e.RunFrames(kFramesPerText);
        if (const CAIBase* pAI = CAIBase::FromHandle(hGuard))
            Check(pAI);
    }
    fuzz_world::ForgetCaptures(e);
    return 0;
}
