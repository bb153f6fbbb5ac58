#include "ModelFile.h"

#include "TextUtil.h"

#include <algorithm>

namespace engine {

namespace {

const ModelPoint* FindIn(const std::vector<ModelPoint>& v, const std::string& sName)
{
    for (const ModelPoint& p : v) {
        if (p.m_sName == sName)
            return &p;
    }
    for (const ModelPoint& p : v) {
        if (EqualsNoCase(p.m_sName, sName))
            return &p;
    }
    return nullptr;
}

}  // namespace

int32_t ModelDesc::FindAnim(const std::string& sName) const
{
    for (size_t i = 0; i < m_Anims.size(); ++i) {
        if (m_Anims[i].m_sName == sName)
            return static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < m_Anims.size(); ++i) {
        if (EqualsNoCase(m_Anims[i].m_sName, sName))
            return static_cast<int32_t>(i);
    }
    return -1;
}

const ModelPoint* ModelDesc::FindNode(const std::string& sName) const
{
    return FindIn(m_Nodes, sName);
}
const ModelPoint* ModelDesc::FindPoint(const std::string& sName) const
{
    return FindIn(m_Points, sName);
}

ModelDesc DefaultModel()
{
    ModelDesc m;
    m.m_bDefault = true;
    ModelAnim a;
    a.m_sName = "static_model";
    a.m_bLoop = true;
    a.m_vDims = {16.0f, 16.0f, 16.0f};
    m.m_Anims.push_back(a);
    return m;
}

bool ParseModelFile(const std::string& sText, ModelDesc* pOut, std::string* pError)
{
    ModelDesc desc;
    LineReader lines(sText);
    auto fail = [&](const std::string& what) { return lines.Fail(pError, what); };
    std::string text;
    while (lines.Next(&text)) {
        const std::vector<std::string> w = SplitBlanks(text);
        if (w[0] == "anim") {
            if (w.size() != 7)
                return fail("'anim' needs a name, length, loop and three box sizes");
            float n[5];
            std::string nums = w[2] + " " + w[3] + " " + w[4] + " " + w[5] + " " + w[6];
            if (ParseNumbers(nums, n, 5) != 5 || n[0] < 0.0f || n[2] < 0.0f || n[3] < 0.0f ||
                n[4] < 0.0f)
                return fail("bad numbers in 'anim'");
            ModelAnim a;
            a.m_sName = w[1];
            a.m_fLength = n[0];
            a.m_bLoop = n[1] != 0.0f;
            a.m_vDims = {n[2], n[3], n[4]};
            desc.m_Anims.push_back(a);
        } else if (w[0] == "key") {
            if (desc.m_Anims.empty())
                return fail("'key' before any 'anim'");
            float t;
            if (w.size() < 3 || ParseNumbers(w[1], &t, 1) != 1 || t < 0.0f)
                return fail("'key' needs a time and a text");
            const size_t at = text.find(w[1]) + w[1].size();
            ModelKey k;
            k.m_fTime = t;
            k.m_sText = Trim(text.substr(at));
            auto& keys = desc.m_Anims.back().m_Keys;
            keys.push_back(k);
            std::stable_sort(keys.begin(), keys.end(), [](const ModelKey& a, const ModelKey& b) {
                return a.m_fTime < b.m_fTime;
            });
        } else if (w[0] == "node" || w[0] == "point") {
            float n[3];
            if (w.size() != 5 || ParseNumbers(w[2] + " " + w[3] + " " + w[4], n, 3) != 3)
                return fail("'" + w[0] + "' needs a name and three numbers");
            ModelPoint p{w[1], {n[0], n[1], n[2]}};
            (w[0] == "node" ? desc.m_Nodes : desc.m_Points).push_back(p);
        } else {
            return fail("unknown statement '" + PrintableExcerpt(w[0]) + "'");
        }
    }
    *pOut = std::move(desc);
    return true;
}

}  // namespace engine
