#include "World/KeyData.h"

#include "Framework/SaveGuard.h"
#include "Framework/VectorOps.h"
#include "Module/EngineInterface.h"
#include "World/Key.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSource = "KeyData";

void FreeIfSet(TextHandle* pText)
{
    if (*pText && g_pEngine)
        g_pEngine->FreeText(*pText);
    *pText = 0;
}

}  // namespace

KeyRecordReader::KeyRecordReader(MessageHandle hRead, const char* sSource)
    : m_hRead(hRead),
      m_sSource(sSource)
{
}

bool KeyRecordReader::Need(uint32_t nBytes)
{
    if (m_bDamaged || !g_pEngine || g_pEngine->GetMessageBytesLeft(m_hRead) < nBytes)
        m_bDamaged = true;
    return !m_bDamaged;
}

void KeyRecordReader::Guard(int nLine)
{
    if (Need(2))
        ReadSaveGuard(m_hRead, m_sSource, nLine);
}

uint8_t KeyRecordReader::Byte()
{
    return Need(1) ? g_pEngine->ReadByte(m_hRead) : 0;
}

uint32_t KeyRecordReader::DWord()
{
    return Need(4) ? g_pEngine->ReadDWord(m_hRead) : 0;
}

float KeyRecordReader::Float()
{
    return Need(4) ? g_pEngine->ReadFloat(m_hRead) : 0.0f;
}

ObjHandle KeyRecordReader::Object()
{
    return Need(4) ? g_pEngine->ReadObject(m_hRead) : 0;
}

Vector KeyRecordReader::Vec()
{
    Vector v{};
    if (Need(12))
        g_pEngine->ReadVector(m_hRead, &v);
    return v;
}

Rotation KeyRecordReader::Rot()
{
    Rotation r{0.0f, 0.0f, 0.0f, 1.0f};
    if (Need(16))
        g_pEngine->ReadRotation(m_hRead, &r);
    return r;
}

// A saved text is its length (a word) and its characters.
uint32_t KeyRecordReader::String(char* sBuffer, uint32_t nMax, bool bRefuseLonger)
{
    sBuffer[0] = '\0';
    if (!Need(2))
        return 0;
    const uint32_t nLength = g_pEngine->ReadWord(m_hRead);
    if (!Need(nLength) || (bRefuseLonger && nLength > nMax)) {
        m_bDamaged = true;
        return nLength;
    }
    const uint32_t nKeep = std::min(nLength, nMax);
    g_pEngine->ReadData(m_hRead, sBuffer, nKeep);
    sBuffer[nKeep] = '\0';
    // The cut part of a longer text is passed over.
    for (uint32_t n = nKeep; n < nLength; ++n)
        g_pEngine->ReadByte(m_hRead);
    return nLength;
}

TextHandle KeyRecordReader::Text()
{
    // Whole: a text holds no more characters than the record has bytes left.
    const uint32_t nMost = std::min<uint32_t>(g_pEngine->GetMessageBytesLeft(m_hRead), 0xFFFF);
    std::vector<char> sText(static_cast<size_t>(nMost) + 1, '\0');
    String(sText.data(), nMost, false);
    if (m_bDamaged || sText[0] == '\0')
        return 0;
    return g_pEngine->MakeText(sText.data());
}

void KeyData::Init()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_rRotation = Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    m_dwFlags = KEYFLAG_VALID;
}

bool KeyData::FillFromKey(CKey* pKey)
{
    if (!pKey || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    const ObjHandle hKey = e->HandleOf(pKey);
    e->GetOrientation(hKey, &m_rRotation);
    e->GetPosition(hKey, &m_vPos);

    m_fTimeStamp = pKey->m_fTimeStamp;
    m_fSoundRadius = pKey->m_fSoundRadius;
    m_vAngles = pKey->m_vAngles;

    const char* sName = e->GetNameOf(hKey);
    if (sName && sName[0] != '\0') {
        FreeIfSet(&m_hstrName);
        m_hstrName = e->MakeText(sName);
    }
    if (pKey->m_hstrSoundName) {
        FreeIfSet(&m_hstrSoundName);
        m_hstrSoundName = e->DuplicateText(pKey->m_hstrSoundName);
        m_dwFlags |= KEYFLAG_SOUND;
    }
    // A message needs both its target and its text.
    if (pKey->m_hstrMessageTarget && pKey->m_hstrMessageName) {
        FreeIfSet(&m_hstrMessageTarget);
        FreeIfSet(&m_hstrMessageName);
        m_hstrMessageTarget = e->DuplicateText(pKey->m_hstrMessageTarget);
        m_hstrMessageName = e->DuplicateText(pKey->m_hstrMessageName);
        m_dwFlags |= KEYFLAG_MESSAGE;
    }
    // Handles are kept as points in the world.
    if (VecMagSqr(pKey->m_vBezierPrev) > 0.0f) {
        m_bHasBezierPrev = 1;
        m_vBezierPrev = VecAdd(m_vPos, pKey->m_vBezierPrev);
    }
    if (VecMagSqr(pKey->m_vBezierNext) > 0.0f) {
        m_bHasBezierNext = 1;
        m_vBezierNext = VecAdd(m_vPos, pKey->m_vBezierNext);
    }
    return true;
}

void KeyData::Free()
{
    for (TextHandle* p :
         {&m_hstrName, &m_hstrSoundName, &m_hstrMessageTarget, &m_hstrMessageName, &m_hstrReserved})
        FreeIfSet(p);
}

bool KeyData::Save(MessageHandle hWrite, int /*nFlags*/)
{
    if (!hWrite || !g_pEngine)
        return false;
    EngineServer* e = g_pEngine;
    WriteSaveGuard(hWrite);
    e->WriteRotation(hWrite, m_rRotation);
    e->WriteVector(hWrite, m_vPos);
    e->WriteVector(hWrite, m_vAngles);
    e->WriteDWord(hWrite, m_dwFlags);
    for (float f : {m_fDistToEnd, m_fTimeStamp, m_fTime, m_fSoundRadius})
        e->WriteFloat(hWrite, f);
    for (TextHandle h :
         {m_hstrName, m_hstrSoundName, m_hstrMessageTarget, m_hstrMessageName, m_hstrReserved})
        e->WriteText(hWrite, h);
    e->WriteByte(hWrite, m_bHasBezierPrev);
    e->WriteVector(hWrite, m_vBezierPrev);
    e->WriteByte(hWrite, m_bHasBezierNext);
    e->WriteVector(hWrite, m_vBezierNext);
    WriteSaveGuard(hWrite);
    return true;
}

bool KeyData::Load(MessageHandle hRead, int /*nFlags*/)
{
    if (!hRead || !g_pEngine)
        return false;
    KeyRecordReader r(hRead, kSource);
    return Load(&r);
}

bool KeyData::Load(KeyRecordReader* pReader)
{
    KeyRecordReader& r = *pReader;
    r.Guard(__LINE__);
    m_rRotation = r.Rot();
    m_vPos = r.Vec();
    m_vAngles = r.Vec();
    m_dwFlags = r.DWord();
    m_fDistToEnd = r.Float();
    m_fTimeStamp = r.Float();
    m_fTime = r.Float();
    m_fSoundRadius = r.Float();
    for (TextHandle* p : {&m_hstrName, &m_hstrSoundName, &m_hstrMessageTarget, &m_hstrMessageName,
                          &m_hstrReserved}) {
        FreeIfSet(p);
        *p = r.Text();
    }
    m_bHasBezierPrev = r.Byte();
    m_vBezierPrev = r.Vec();
    m_bHasBezierNext = r.Byte();
    m_vBezierNext = r.Vec();
    r.Guard(__LINE__);
    return !r.Damaged();
}
