// make_clientfx: writes an effect-group file ("clientfx.fxf") from its text
// description (see clientfx.txt for the statements).
//
//   make_clientfx <description.txt> <clientfx.fxf>
//
// File layout, little-endian: uint32 group count; per group uint32 item
// count, char[128] name, the items; per item char[128] name, uint32,
// char[40], uint32, float end time, 4 x uint32, uint32 parameter count, the
// parameters; per parameter uint8 name length, the name, uint32 value type,
// the value (1, 2: 4 bytes; 3: 128; 4: 12; 5: 16; 6: 8; 7: 128, a resource
// text; other types: none).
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

size_t ValueBytes(uint32_t nType) {
    switch (nType) {
        case 1:
        case 2: return 4;
        case 3: return 128;
        case 4: return 12;
        case 5: return 16;
        case 6: return 8;
        case 7: return 128;
        default: return 0;
    }
}

class Writer {
public:
    void U8(uint8_t n) { m_Bytes.push_back(n); }
    void U32(uint32_t n) {
        for (int i = 0; i < 4; ++i) m_Bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    void F32(float f) {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        U32(n);
    }
    void Field(const std::string& s, size_t nSize) {
        for (size_t i = 0; i < nSize; ++i) m_Bytes.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

int Fail(const char* sFile, int nLine, const char* sWhy) {
    std::fprintf(stderr, "make_clientfx: %s(%d): %s\n", sFile, nLine, sWhy);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_clientfx <description.txt> <clientfx.fxf>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return Fail(argv[1], 0, "cannot open");
    std::vector<Group> groups;
    std::string sLine;
    for (int nLine = 1; std::getline(in, sLine); ++nLine) {
        std::istringstream words(sLine);
        std::string sWord;
        if (!(words >> sWord) || sWord[0] == '#') continue;
        if (sWord == "group") {
            Group g;
            if (!(words >> g.sName) || g.sName.size() > 63) return Fail(argv[1], nLine, "group needs a name of 1-63 characters");
            groups.push_back(g);
        } else if (sWord == "item") {
            Item item;
            if (groups.empty() || !(words >> item.fEnd)) return Fail(argv[1], nLine, "item needs a group and an end time");
            groups.back().items.push_back(item);
        } else if (sWord == "param") {
            Param p;
            if (groups.empty() || groups.back().items.empty() || !(words >> p.sName >> p.nType) ||
                p.sName.empty() || p.sName.size() > 255) {
                return Fail(argv[1], nLine, "param needs an item, a name and a type");
            }
            words >> p.sValue;
            if (p.nType == 7 && (p.sValue.size() <= 4 || p.sValue[3] != '|' || p.sValue.size() > 127)) {
                return Fail(argv[1], nLine, "a type 7 value is a resource text \"TYP|file\" of at most 127 characters");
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
        w.Field(g.sName, 128);
        for (const Item& item : g.items) {
            w.Field("item", 128);
            w.U32(0);
            w.Field("", 40);
            w.U32(0);
            w.F32(item.fEnd);
            for (int i = 0; i < 4; ++i) w.U32(0);
            w.U32(static_cast<uint32_t>(item.params.size()));
            for (const Param& p : item.params) {
                w.U8(static_cast<uint8_t>(p.sName.size()));
                for (char c : p.sName) w.U8(static_cast<uint8_t>(c));
                w.U32(p.nType);
                w.Field(p.nType == 7 ? p.sValue : std::string(), ValueBytes(p.nType));
            }
        }
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.Bytes().data()), static_cast<std::streamsize>(w.Bytes().size()));
    if (!out) return Fail(argv[2], 0, "cannot write");
    return 0;
}
