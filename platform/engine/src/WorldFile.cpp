#include "WorldFile.h"

#include "TextUtil.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool ParseBox(const std::string& s, WorldBox* pOut)
{
    float n[6];
    if (ParseNumbers(s, n, 6) != 6)
        return false;
    pOut->m_vMin = {std::min(n[0], n[3]), std::min(n[1], n[4]), std::min(n[2], n[5])};
    pOut->m_vMax = {std::max(n[0], n[3]), std::max(n[1], n[4]), std::max(n[2], n[5])};
    return true;
}

void Grow(WorldBox* pBox, const WorldBox& b, bool* pFirst)
{
    if (*pFirst) {
        *pBox = b;
        *pFirst = false;
        return;
    }
    pBox->m_vMin = {std::min(pBox->m_vMin.x, b.m_vMin.x), std::min(pBox->m_vMin.y, b.m_vMin.y),
                    std::min(pBox->m_vMin.z, b.m_vMin.z)};
    pBox->m_vMax = {std::max(pBox->m_vMax.x, b.m_vMax.x), std::max(pBox->m_vMax.y, b.m_vMax.y),
                    std::max(pBox->m_vMax.z, b.m_vMax.z)};
}

}  // namespace

const WorldBrush* WorldDesc::FindBrush(const std::string& sName) const
{
    for (const WorldBrush& b : m_Brushes) {
        if (b.m_sName == sName)
            return &b;
    }
    for (const WorldBrush& b : m_Brushes) {
        if (EqualsNoCase(b.m_sName, sName))
            return &b;
    }
    return nullptr;
}

WorldBox WorldDesc::Bounds() const
{
    if (m_bHasBounds)
        return m_Bounds;
    WorldBox box;
    bool first = true;
    for (const WorldBox& b : m_Boxes)
        Grow(&box, b, &first);
    for (const WorldBrush& b : m_Brushes)
        Grow(&box, b.m_Box, &first);
    return box;
}

bool HasStatement(const std::string& sText)
{
    LineReader lines(sText);
    std::string line;
    return lines.Next(&line);
}

int LineOfNulByte(const std::string& sText)
{
    const size_t nAt = sText.find('\0');
    if (nAt == std::string::npos)
        return 0;
    return 1 + static_cast<int>(
                   std::count(sText.begin(), sText.begin() + static_cast<long>(nAt), '\n'));
}

bool ParseWorldFile(const std::string& sText, WorldDesc* pOut, std::string* pError)
{
    if (const int nLine = LineOfNulByte(sText); nLine > 0) {
        if (pError != nullptr)
            *pError = "line " + std::to_string(nLine) + ": holds a NUL byte";
        return false;
    }
    WorldDesc desc;
    LineReader lines(sText);
    WorldObject* open = nullptr;
    auto fail = [&](const std::string& what) { return lines.Fail(pError, what); };
    std::string text;
    while (lines.Next(&text)) {
        size_t i = 0;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        const std::string word = text.substr(0, i);
        const std::string rest = Trim(text.substr(i));
        if (open != nullptr) {
            if (word == "end" && rest.empty()) {
                open = nullptr;
                continue;
            }
            if (word == "object")
                return fail("'object' inside an object (missing 'end')");
            Property p;
            SplitPropertyLine(text, &p.m_sName, &p.m_sValue);
            p.m_nLine = lines.Line();
            open->m_Props.m_Props.push_back(std::move(p));
            continue;
        }
        if (word == "bounds") {
            if (!ParseBox(rest, &desc.m_Bounds))
                return fail("'bounds' needs six numbers");
            desc.m_bHasBounds = true;
        } else if (word == "box") {
            WorldBox b;
            if (!ParseBox(rest, &b))
                return fail("'box' needs six numbers");
            desc.m_Boxes.push_back(b);
        } else if (word == "brush") {
            const std::vector<std::string> w = SplitBlanks(rest);
            if (w.empty())
                return fail("'brush' needs a name and six numbers");
            WorldBrush b;
            b.m_sName = w[0];
            if (!ParseBox(Trim(rest.substr(w[0].size())), &b.m_Box))
                return fail("'brush' needs a name and six numbers");
            desc.m_Brushes.push_back(b);
        } else if (word == "portal") {
            const std::vector<std::string> w = SplitBlanks(rest);
            float f[1];
            if (w.size() != 2 || ParseNumbers(w[1], f, 1) != 1 || !(f[0] >= 0.0f) ||
                f[0] > 4294967295.0f)
                return fail("'portal' needs a name and its flags");
            desc.m_Portals.push_back({w[0], static_cast<uint32_t>(f[0])});
        } else if (word == "ramp") {
            float n[8];
            if (ParseNumbers(rest, n, 8) != 8)
                return fail("'ramp' needs eight numbers");
            const float len = std::sqrt(n[4] * n[4] + n[5] * n[5] + n[6] * n[6]);
            if (!(len > 0.0f) || n[5] / len <= 0.0f)
                return fail("'ramp' needs a normal pointing up");
            WorldRamp r;
            r.m_fMinX = std::min(n[0], n[2]);
            r.m_fMaxX = std::max(n[0], n[2]);
            r.m_fMinZ = std::min(n[1], n[3]);
            r.m_fMaxZ = std::max(n[1], n[3]);
            r.m_vNormal = {n[4] / len, n[5] / len, n[6] / len};
            r.m_fD = n[7] / len;
            desc.m_Ramps.push_back(r);
        } else if (word == "object") {
            const std::vector<std::string> w = SplitBlanks(rest);
            if (w.size() != 1)
                return fail("'object' needs one class name");
            desc.m_Objects.emplace_back();
            open = &desc.m_Objects.back();
            open->m_sClass = w[0];
            open->m_nLine = lines.Line();
        } else if (word == "end") {
            return fail("'end' without 'object'");
        } else {
            return fail("unknown statement '" + PrintableExcerpt(word) + "'");
        }
    }
    if (open != nullptr)
        return fail("the file ends inside an object (missing 'end')");
    *pOut = std::move(desc);
    return true;
}

}  // namespace engine
