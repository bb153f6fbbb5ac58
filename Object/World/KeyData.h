#pragma once
// KeyData: a key framer's copy of one key of its path, linked into a list in
// path order. The key framer allocates and owns the records.
#include <engine/EngineTypes.h>

#include <cstdint>

class CKey;

constexpr uint32_t KEYFLAG_VALID = 0x1;
constexpr uint32_t KEYFLAG_SOUND = 0x2;
constexpr uint32_t KEYFLAG_MESSAGE = 0x4;

// Reads the fields of a saved record while enough bytes are left: the first
// short read marks the record damaged and every later read gives zero.
class KeyRecordReader {
public:
    KeyRecordReader(MessageHandle hRead, const char* sSource);

    bool Need(uint32_t nBytes);
    void Guard(int nLine);
    uint8_t Byte();
    uint32_t DWord();
    float Float();
    ObjHandle Object();
    Vector Vec();
    Rotation Rot();
    // A text of at most nMax characters into sBuffer (nMax + 1 bytes); a
    // longer text is cut, or damages the record with bRefuseLonger.
    // -> the length as saved.
    uint32_t String(char* sBuffer, uint32_t nMax, bool bRefuseLonger);
    // A text as a new handle (0 for the empty text).
    TextHandle Text();

    bool Damaged() const { return m_bDamaged; }
    void MarkDamaged() { m_bDamaged = true; }
    MessageHandle Handle() const { return m_hRead; }

private:
    MessageHandle m_hRead;
    const char* m_sSource;
    bool m_bDamaged = false;
};

struct KeyData {
    Rotation m_rRotation;
    Vector m_vPos;
    Vector m_vAngles;
    uint32_t m_dwFlags;
    float m_fDistToEnd;
    float m_fTimeStamp;
    float m_fTime;
    float m_fSoundRadius;
    TextHandle m_hstrName;
    TextHandle m_hstrSoundName;
    TextHandle m_hstrMessageTarget;
    TextHandle m_hstrMessageName;
    TextHandle m_hstrReserved;
    uint8_t m_bHasBezierPrev;
    Vector m_vBezierPrev;
    uint8_t m_bHasBezierNext;
    Vector m_vBezierNext;
    KeyData* m_pPrev;
    KeyData* m_pNext;

    void Init();
    bool FillFromKey(CKey* pKey);
    void Free();
    bool Save(MessageHandle hWrite, int nFlags);
    bool Load(MessageHandle hRead, int nFlags);
    // The same from a reader shared with the record around it.
    bool Load(KeyRecordReader* pReader);
};

// The bytes a saved KeyData takes at the least (all texts empty).
constexpr uint32_t kKeyDataMinBytes = 2 + 16 + 12 + 12 + 4 + 16 + 5 * 2 + 1 + 12 + 1 + 12 + 2;
