// Fuzz target: the model file of an object (animations, keys, nodes and
// points). The parse gives a model or a reason; every animation key's text
// goes through the word splitter, as the module splits the key it is sent.
#include "ModelFile.h"
#include "engine/Engine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    engine::ModelDesc model;
    std::string sError;
    const std::string sText(reinterpret_cast<const char*>(pData), nSize);
    if (!engine::ParseModelFile(sText, &model, &sError)) {
        if (sError.empty())
            __builtin_trap();
        return 0;
    }
    static engine::Engine s_Engine;
    for (const engine::ModelAnim& a : model.m_Anims) {
        for (const engine::ModelKey& k : a.m_Keys) {
            CWordList list;
            WordListBegin(&list, k.m_sText.c_str());
            uint32_t nResult;
            while ((nResult = s_Engine.Utility()->SplitWords(&list)) == SPLIT_OK ||
                   nResult == SPLIT_TOOLONG) {
            }
        }
    }
    model.FindAnim("Idle");
    model.FindNode("Head");
    model.FindPoint("Hand");
    return 0;
}
