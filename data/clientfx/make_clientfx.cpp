// make_clientfx: writes an effect-group file ("clientfx.fxf") from its text
// description (see clientfx.txt for the statements).
//
//   make_clientfx <description.txt> <clientfx.fxf>
//
// The file layout is the server's own (Object/Shell/ClientFxFormat.h).
#include "Shell/ClientFxFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Param {
    std::string sName;
    uint32_t nType = 0;
    std::string sValue;
};
struct Item {
    float fEnd = 0.0f;
    std::vector<Param> params;
};
struct Group {
    std::string sName;
    std::vector<Item> items;
};

class Writer {
public:
    void U8(uint8_t n) { m_Bytes.push_back(n); }
    void U32(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            m_Bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        U32(n);
    }
    void Field(const std::string& s, size_t nSize)
    {
        for (size_t i = 0; i < nSize; ++i)
            m_Bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

int Fail(const char* sFile, int nLine, const char* sWhy)
{
    std::fprintf(stderr, "make_clientfx: %s(%d): %s\n", sFile, nLine, sWhy);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_clientfx <description.txt> <clientfx.fxf>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
        return Fail(argv[1], 0, "cannot open");
    std::vector<Group> groups;
    std::string sLine;
    for (int nLine = 1; std::getline(in, sLine); ++nLine) {
        std::istringstream words(sLine);
        std::string sWord;
        if (!(words >> sWord) || sWord[0] == '#')
            continue;
        if (sWord == "group") {
            Group g;
            if (!(words >> g.sName) || g.sName.size() > 63)
                return Fail(argv[1], nLine, "group needs a name of 1-63 characters");
            groups.push_back(g);
        } else if (sWord == "item") {
            Item item;
            if (groups.empty() || !(words >> item.fEnd))
                return Fail(argv[1], nLine, "item needs a group and an end time");
            groups.back().items.push_back(item);
        } else if (sWord == "param") {
            Param p;
            if (groups.empty() || groups.back().items.empty() || !(words >> p.sName >> p.nType) ||
                p.sName.empty() || p.sName.size() > 255) {
                return Fail(argv[1], nLine, "param needs an item, a name and a type");
            }
            words >> p.sValue;
            if (p.nType == kClientFxValueResource &&
                (p.sValue.size() <= 4 || p.sValue[3] != '|' ||
                 p.sValue.size() >= kClientFxResourceTextBytes)) {
                return Fail(
                    argv[1], nLine,
                    "a type 7 value is a resource text \"TYP|file\" of at most 127 characters");
            }
            groups.back().items.back().params.push_back(p);
        } else {
            return Fail(argv[1], nLine, "unknown statement");
        }
    }

    Writer w;
    w.U32(static_cast<uint32_t>(groups.size()));
    for (const Group& g : groups) {
        w.U32(static_cast<uint32_t>(g.items.size()));
        w.Field(g.sName, kClientFxGroupNameBytes);
        for (const Item& item : g.items) {
            w.Field("item", kClientFxItemNameBytes);
            w.U32(0);
            w.Field("", kClientFxItemTextBytes);
            w.U32(0);
            w.F32(item.fEnd);
            for (size_t i = 0; i < kClientFxItemWordsAfterTime; ++i)
                w.U32(0);
            w.U32(static_cast<uint32_t>(item.params.size()));
            for (const Param& p : item.params) {
                w.U8(static_cast<uint8_t>(p.sName.size()));
                for (char c : p.sName)
                    w.U8(static_cast<uint8_t>(c));
                w.U32(p.nType);
                w.Field(p.nType == kClientFxValueResource ? p.sValue : std::string(),
                        ClientFxValueBytes(p.nType));
            }
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.Bytes().data()),
              static_cast<std::streamsize>(w.Bytes().size()));
    if (!out)
        return Fail(argv[2], 0, "cannot write");
    return 0;
}
