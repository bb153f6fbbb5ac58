#include "Level/FloorTile.h"

#include "Framework/ObjectMsgs.h"
#include "Framework/ObjectSpawning.h"
#include "Framework/RealToInt.h"
#include "Framework/SaveGuard.h"
#include "Framework/TriggerMsgs.h"
#include "Level/EffectHelpers.h"
#include "Level/PuzzleHelpers.h"
#include "Module/ClassRegistry.h"
#include "World/WorldModelRecord.h"

#include <runtime/PlainText.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kTileCreateFlags =
    OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID | OBJFLAG_TOUCHNOTIFY;
// Visible and solid: what a drop takes away and gives back.
constexpr uint32_t kTileSolidFlags = OBJFLAG_VISIBLE | OBJFLAG_OBJECTSOLID | OBJFLAG_WORLDSOLID;
// Blink phases of a dropping tile's sprite.
constexpr int kBlinkPhaseMs = 200;

void AddFlags(ObjHandle hObject, uint32_t dwFlags)
{
    g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) | dwFlags);
}
void ClearFlags(ObjHandle hObject, uint32_t dwFlags)
{
    g_pEngine->SetObjFlags(hObject, g_pEngine->GetObjFlags(hObject) & ~dwFlags);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tile

CFloorTile::CFloorTile()
    : CQelBase(OBJTYPE_WORLDMODEL),
      m_hManager(0),
      m_bLit(0),
      m_bInitialStateOn(0),
      m_bLocked(0),
      m_nIndex(0),
      m_nTileState(FLOORTILE_IDLE),
      m_fFadeTime(3.0f),
      m_fFlashTime(2.0f),
      m_fStateStart(0.0f),
      m_fOffTime(5.0f),
      m_bFirstUpdate(1),
      m_hSprite(0)
{
}

CFloorTile* CFloorTile::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CFloorTile>(hObject, "CFloorTile");
}

CFloorTileMgr* CFloorTile::Manager() const
{
    return CFloorTileMgr::FromHandle(m_hManager);
}

uint32_t CFloorTile::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        auto* pRecord = static_cast<CObjectCreateRecord*>(pData);
        if (IsCreatedFromLevel(fData) && pRecord) {
            if (ReadPropBoolInto("InitialStateOn", &m_bInitialStateOn))
                m_bLit = m_bInitialStateOn;
            ReadPropInto("Index", &m_nIndex);
            pRecord->m_nObjectType = OBJTYPE_WORLDMODEL;
            pRecord->m_dwFlags = kTileCreateFlags;
            SetWorldModelFile(pRecord);
        }
        return nResult;
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (fData != 3.0f && g_pEngine) {
            // The tile's own colour, fully opaque (the engine object exists
            // only now).
            g_pEngine->SetColor(m_hObject, 1.0f, 1.0f, 1.0f, 1.0f);
            g_pEngine->ObjectOp108(m_hObject, 0);
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
            g_pEngine->ObjectOp20C(m_hObject, 255.0f);
        }
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithOwnPart<CQelBase>(this, msgId, pData, fData,
                                                  &CFloorTile::SaveFields, &CFloorTile::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CFloorTile::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    WriteSaveGuard(h);
    e->WriteObject(h, m_hManager);
    e->WriteDWord(h, static_cast<uint32_t>(m_bLit));
    e->WriteDWord(h, static_cast<uint32_t>(m_bInitialStateOn));
    e->WriteDWord(h, static_cast<uint32_t>(m_bLocked));
    e->WriteDWord(h, static_cast<uint32_t>(m_nIndex));
    e->WriteDWord(h, static_cast<uint32_t>(m_nTileState));
    e->WriteFloat(h, m_fFadeTime);
    e->WriteFloat(h, m_fFlashTime);
    e->WriteFloat(h, e->GetGameTime() - m_fStateStart);
    e->WriteFloat(h, m_fOffTime);
    e->WriteDWord(h, static_cast<uint32_t>(m_bFirstUpdate));
    e->WriteObject(h, m_hSprite);
    WriteSaveGuard(h);
}

void CFloorTile::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    ReadSaveGuard(h, "FloorTile", __LINE__);
    m_hManager = e->ReadObject(h);
    m_bLit = static_cast<int32_t>(e->ReadDWord(h));
    m_bInitialStateOn = static_cast<int32_t>(e->ReadDWord(h));
    m_bLocked = static_cast<int32_t>(e->ReadDWord(h));
    m_nIndex = static_cast<int32_t>(e->ReadDWord(h));
    m_nTileState = static_cast<int32_t>(e->ReadDWord(h));
    m_fFadeTime = e->ReadFloat(h);
    m_fFlashTime = e->ReadFloat(h);
    m_fStateStart = e->GetGameTime() - e->ReadFloat(h);
    m_fOffTime = e->ReadFloat(h);
    m_bFirstUpdate = static_cast<int32_t>(e->ReadDWord(h));
    m_hSprite = e->ReadObject(h);
    ReadSaveGuard(h, "FloorTile", __LINE__);
    if (m_nTileState == FLOORTILE_DROPPING || m_nTileState == FLOORTILE_RETURNING)
        e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

uint32_t CFloorTile::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText)) {
        if (OnOffWord(sText) >= 0)
            SetLit(OnOffWord(sText) == 1);
    } else if (msgId == OBJMSG_SPELLTOUCH && m_nTileState == FLOORTILE_IDLE && !m_bLocked) {
        if (CFloorTileMgr* pManager = Manager())
            pManager->OnTileStepped(m_hObject);
    }
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CFloorTile::SetSpriteShown(bool bShown)
{
    if (!m_hSprite || !g_pEngine->ObjectOf(m_hSprite))
        return;
    if (bShown)
        AddFlags(m_hSprite, OBJFLAG_VISIBLE);
    else
        ClearFlags(m_hSprite, OBJFLAG_VISIBLE);
}

void CFloorTile::SetTileAlpha(float fAlpha)
{
    float r = 0, g = 0, b = 0, a = 0;
    g_pEngine->GetColor(m_hObject, &r, &g, &b, &a);
    g_pEngine->SetColor(m_hObject, r, g, b, std::clamp(fAlpha, 0.0f, 1.0f));
}

void CFloorTile::SetLit(bool bLit)
{
    m_bLit = bLit ? 1 : 0;
    if (!g_pEngine)
        return;
    SetSpriteShown(bLit);
    AddFlags(m_hObject, kTileSolidFlags);
    SetTileAlpha(1.0f);
}

void CFloorTile::CreateSprite()
{
    EngineServer* e = g_pEngine;
    if (!e)
        return;
    // Each grid build makes new sprites: the one from an earlier build goes.
    if (m_hSprite && LiveObjectOfClass<CFloorTileSprite>(m_hSprite, "CFloorTileSprite"))
        e->DeleteObject(m_hSprite);
    m_hSprite = 0;

    Vector vPos{}, vDims{};
    e->GetPosition(m_hObject, &vPos);
    e->GetExtents(m_hObject, &vDims);
    CObjectCreateRecord rec;
    ClearCreateRecord(&rec);
    rec.m_nObjectType = OBJTYPE_SPRITE;
    rec.m_dwFlags = OBJFLAG_ROTATEABLESPRITE;  // hidden until lit
    rec.m_vPos = Vector{vPos.x, vPos.y + vDims.y + 200.0f, vPos.z};
    rec.m_vScale = Vector{10.0f, 10.0f, 10.0f};
    const CFloorTileMgr* pManager = Manager();
    if (pManager && m_nIndex >= 0 && m_nIndex <= 3)
        CopyRecordText(rec.m_sFilename, pManager->m_sLitSprite[m_nIndex].c_str());
    m_hSprite = SpawnObjectHandle(e->FindClass("CFloorTileSprite"), &rec);
    if (m_hSprite) {
        Rotation rFlat{};
        const Vector vUp{0.0f, 0.0f, 1.0f};
        e->RotationFromDirection(&rFlat, Vector{0.0f, 1.0f, 0.0f}, &vUp);
        e->SetOrientation(m_hSprite, rFlat);
        e->PlaceObject(m_hSprite, Vector{vPos.x, vPos.y + vDims.y + 1.0f, vPos.z});
        e->SetScale(m_hSprite, Vector{0.5f, 0.5f, 0.5f});
    }
    SetLit(m_bInitialStateOn != 0);
}

void CFloorTile::Drop(float fFadeTime, float fFlashTime, float fOffTime)
{
    if (m_nTileState != FLOORTILE_IDLE || m_bLocked || !g_pEngine)
        return;
    m_nTileState = FLOORTILE_DROPPING;
    m_fStateStart = g_pEngine->GetGameTime();
    m_fFadeTime = fFadeTime;
    m_fFlashTime = fFlashTime;
    m_fOffTime = fOffTime;
    g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

void CFloorTile::Update()
{
    if (!g_pEngine)
        return;
    if (m_bFirstUpdate) {
        m_bFirstUpdate = 0;
        SetLit(m_bInitialStateOn != 0);
        // A drop that began before this update goes on at the next one.
        if (m_nTileState != FLOORTILE_IDLE)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return;
    }
    UpdateDrop(g_pEngine->GetGameTime() - m_fStateStart);
}

// The fade fraction after the elapsed seconds; a fade of no length is over
// at once.
static float FadeFraction(float fElapsed, float fFadeTime)
{
    if (fFadeTime <= 0.0f)
        return 1.0f;
    return std::clamp(fElapsed / fFadeTime, 0.0f, 1.0f);
}

void CFloorTile::UpdateDrop(float fElapsed)
{
    EngineServer* e = g_pEngine;
    switch (m_nTileState) {
    case FLOORTILE_DROPPING:
        if (fElapsed > m_fFadeTime + m_fFlashTime) {
            m_nTileState = FLOORTILE_GONE;
            e->ScheduleUpdate(m_hObject, std::max(m_fOffTime, kNextFrameUpdate));
            ClearFlags(m_hObject, kTileSolidFlags);
            return;
        }
        if (fElapsed <= m_fFlashTime) {
            const int nPhase = RealToInt<int>(fElapsed * 1000.0f) / kBlinkPhaseMs;
            if (nPhase % 2 == 1) {
                SetSpriteShown(true);
                if (m_hSprite && e->ObjectOf(m_hSprite))
                    e->SetColor(m_hSprite, 0.5f, 0.5f, 0.5f, 0.5f);
            } else {
                SetSpriteShown(false);
            }
        } else {
            SetSpriteShown(false);
            SetTileAlpha(1.0f - FadeFraction(fElapsed - m_fFlashTime, m_fFadeTime));
        }
        e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return;
    case FLOORTILE_GONE:
        m_nTileState = FLOORTILE_RETURNING;
        m_fStateStart = e->GetGameTime();
        e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        AddFlags(m_hObject, kTileSolidFlags);
        return;
    case FLOORTILE_RETURNING:
        if (fElapsed > m_fFadeTime || m_fFadeTime <= 0.0f) {
            m_nTileState = FLOORTILE_IDLE;
            if (m_fFadeTime <= 0.0f)
                SetTileAlpha(1.0f);
            return;
        }
        SetTileAlpha(FadeFraction(fElapsed, m_fFadeTime));
        e->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Manager

CFloorTileMgr::CFloorTileMgr()
    : CQelBase(OBJTYPE_PLAIN),
      m_bActive(0),
      m_bLightMode(1),
      m_bResetTiles(0),
      m_nStartingIndex(0),
      m_nEndingIndex(0),
      m_nTotalWidth(0),
      m_nWidth(0),
      m_nRows(0),
      m_bStepped(0),
      m_fTileTime(3.0f),
      m_fTileTimeOff(5.0f),
      m_fFlashTime(2.0f),
      m_sLitSprite{"Sprites\\DemonTile0.spr", "Sprites\\DemonTile1.spr", "Sprites\\DemonTile2.spr",
                   "Sprites\\DemonTile3.spr"},
      m_bToldNoWidth(0)
{
}

CFloorTileMgr* CFloorTileMgr::FromHandle(ObjHandle hObject)
{
    return LiveObjectOfClass<CFloorTileMgr>(hObject, "CFloorTileMgr");
}

uint32_t CFloorTileMgr::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE: {
        if (IsCreatedFromLevel(fData)) {
            ReadPropInto("BaseName", &m_sBaseName);
            ReadPropBoolInto("LightMode", &m_bLightMode);
            ReadPropBoolInto("ResetTiles", &m_bResetTiles);
            ReadPropInto("StartingIndex", &m_nStartingIndex);
            ReadPropInto("EndingIndex", &m_nEndingIndex);
            ReadPropInto("TotalWidth", &m_nTotalWidth);
            ReadPropInto("Width", &m_nWidth);
            ReadPropInto("TileTime", &m_fTileTime);
            ReadPropInto("TileTimeOff", &m_fTileTimeOff);
            ReadPropInto("FlashTime", &m_fFlashTime);
            ReadPropInto("WinTriggerObject", &m_sWinTriggerObject);
            ReadPropInto("WinTriggerMessage", &m_sWinTriggerMessage);
            for (int i = 0; i < 4; ++i) {
                char sName[16];
                std::snprintf(sName, sizeof sName, "LitSprite%d", i);
                ReadPropInto(sName, &m_sLitSprite[i]);
            }
        }
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_PLAIN;
            pRecord->m_dwFlags = 0;
        }
        return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
    case ENGMSG_FIRSTUPDATE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (g_pEngine)
            g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
        return nResult;
    }
    case ENGMSG_SAVE:
    case ENGMSG_LOAD:
        return ParentMessageWithCheckedPart<CQelBase>(
            this, msgId, pData, fData, &CFloorTileMgr::SaveFields, &CFloorTileMgr::LoadFields);
    default: return CQelBase::OnEngineMessage(msgId, pData, fData);
    }
}

void CFloorTileMgr::SaveFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    for (int32_t n : {m_bActive, m_bLightMode, m_bResetTiles, m_nStartingIndex, m_nEndingIndex,
                      m_nTotalWidth, m_nWidth})
        e->WriteDWord(h, static_cast<uint32_t>(n));
    e->WriteString(h, m_sBaseName.c_str());
    e->WriteDWord(h, static_cast<uint32_t>(m_Tiles.size()));
    for (ObjHandle hTile : m_Tiles)
        e->WriteObject(h, hTile);
    e->WriteDWord(h, static_cast<uint32_t>(m_nRows));
    e->WriteDWord(h, static_cast<uint32_t>(m_bStepped));
    e->WriteString(h, m_sWinTriggerObject.c_str());
    e->WriteString(h, m_sWinTriggerMessage.c_str());
    e->WriteFloat(h, m_fTileTime);
    e->WriteFloat(h, m_fTileTimeOff);
    for (const std::string& s : m_sLitSprite)
        e->WriteString(h, s.c_str());
    // The blink time after the rest, so that a loaded grid drops as before.
    e->WriteFloat(h, m_fFlashTime);
}

bool CFloorTileMgr::LoadFields(MessageHandle h)
{
    EngineServer* e = g_pEngine;
    for (int32_t* p : {&m_bActive, &m_bLightMode, &m_bResetTiles, &m_nStartingIndex,
                       &m_nEndingIndex, &m_nTotalWidth, &m_nWidth})
        *p = static_cast<int32_t>(e->ReadDWord(h));
    m_sBaseName = ReadSavedString(h);
    m_Tiles.clear();
    uint32_t nTiles = 0;
    if (!ReadSavedCount(h, sizeof(ObjHandle), "FloorTile", &nTiles))
        return false;
    for (uint32_t i = 0; i < nTiles; ++i)
        m_Tiles.push_back(e->ReadObject(h));
    m_nRows = static_cast<int32_t>(e->ReadDWord(h));
    m_bStepped = static_cast<int32_t>(e->ReadDWord(h));
    m_sWinTriggerObject = ReadSavedString(h);
    m_sWinTriggerMessage = ReadSavedString(h);
    m_fTileTime = e->ReadFloat(h);
    m_fTileTimeOff = e->ReadFloat(h);
    for (std::string& s : m_sLitSprite)
        s = ReadSavedString(h);
    m_fFlashTime = e->ReadFloat(h);
    return true;
}

void CFloorTileMgr::Update()
{
    m_bStepped = 0;
    if (g_pEngine)
        g_pEngine->ScheduleUpdate(m_hObject, kNextFrameUpdate);
}

uint32_t CFloorTileMgr::OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead)
{
    char sText[kTriggerTextSize];
    if (ReadTriggerText(msgId, hRead, sText))
        ForEachStatement(sText, [this](const CWordList& words) { OnStatement(words); });
    return CQelBase::OnObjectMessage(hSender, msgId, hRead);
}

void CFloorTileMgr::OnStatement(const CWordList& words)
{
    const char* sWord = words.m_nWords > 0 ? words.m_Words[0] : "";
    if (words.m_nWords == 1 && crt::CompareNoCase(sWord, "ACTIVATE") == 0)
        Activate();
    else if (words.m_nWords == 1 && crt::CompareNoCase(sWord, "DEACTIVATE") == 0)
        Deactivate();
    else if (words.m_nWords == 2 && crt::CompareNoCase(sWord, "DROPTILE") == 0)
        DropTiles(std::atoi(words.m_Words[1]));
    else if (words.m_nWords == 3 && crt::CompareNoCase(sWord, "LOCKTILES") == 0)
        LockTiles(std::atoi(words.m_Words[1]), std::atoi(words.m_Words[2]));
}

ObjHandle CFloorTileMgr::FindTile(int64_t nNumber) const
{
    char sName[160];
    std::snprintf(sName, sizeof sName, "%s%02lld", m_sBaseName.c_str(),
                  static_cast<long long>(nNumber));
    const ObjHandle hTile = FirstObjectNamed(sName);
    return CFloorTile::FromHandle(hTile) ? hTile : 0;
}

CFloorTile* CFloorTileMgr::TileAt(int64_t nPos) const
{
    if (nPos < 0 || nPos >= static_cast<int64_t>(m_Tiles.size()))
        return nullptr;
    return CFloorTile::FromHandle(m_Tiles[static_cast<size_t>(nPos)]);
}

void CFloorTileMgr::BuildTiles()
{
    m_Tiles.clear();
    m_nRows = 0;
    // A numbering narrower than the grid, or none, runs row after row.
    const int64_t nTotalWidth = std::max(m_nTotalWidth, m_nWidth);
    int64_t nColumn = 0;
    int64_t nProbes = 0;
    for (int64_t n = m_nStartingIndex; n <= m_nEndingIndex && nProbes < kMaxTileProbes; ++nProbes) {
        if (const ObjHandle hTile = FindTile(n))
            m_Tiles.push_back(hTile);
        ++nColumn;
        ++n;
        if (nColumn == m_nWidth) {
            nColumn = 0;
            ++m_nRows;
            n += nTotalWidth - m_nWidth;
        }
    }
    m_bActive = 1;
    for (ObjHandle hTile : m_Tiles) {
        if (CFloorTile* pTile = CFloorTile::FromHandle(hTile)) {
            pTile->m_hManager = m_hObject;
            pTile->CreateSprite();
        }
    }
}

void CFloorTileMgr::Activate()
{
    BuildTiles();
    if (m_bResetTiles)
        for (size_t i = 0; i < m_Tiles.size(); ++i)
            if (CFloorTile* pTile = TileAt(static_cast<int64_t>(i)))
                pTile->SetLit(false);
}

void CFloorTileMgr::Deactivate()
{
    for (size_t i = 0; i < m_Tiles.size(); ++i) {
        if (CFloorTile* pTile = TileAt(static_cast<int64_t>(i))) {
            pTile->m_hManager = 0;
            pTile->SetLit(false);
            g_pEngine->ScheduleUpdate(pTile->m_hObject, 0.0f);
        }
    }
    m_Tiles.clear();
}

void CFloorTileMgr::DropTiles(int32_t nIndex)
{
    for (size_t i = 0; i < m_Tiles.size(); ++i)
        if (CFloorTile* pTile = TileAt(static_cast<int64_t>(i)); pTile && pTile->m_nIndex == nIndex)
            pTile->Drop(m_fTileTime, m_fFlashTime, m_fTileTimeOff);
}

void CFloorTileMgr::LockTiles(int32_t nFirst, int32_t nLast)
{
    for (size_t i = 0; i < m_Tiles.size(); ++i) {
        const int64_t n = static_cast<int64_t>(i);
        if (n >= nFirst && n <= nLast)
            if (CFloorTile* pTile = TileAt(n))
                pTile->m_bLocked = 1;
    }
}

bool CFloorTileMgr::AllLit() const
{
    for (size_t i = 0; i < m_Tiles.size(); ++i)
        if (const CFloorTile* pTile = TileAt(static_cast<int64_t>(i)); pTile && !pTile->m_bLit)
            return false;
    return true;
}

void CFloorTileMgr::OnTileStepped(ObjHandle hTile)
{
    if (m_bStepped || !m_bLightMode || !g_pEngine)
        return;
    CFloorTile* pTouched = CFloorTile::FromHandle(hTile);
    if (!pTouched)
        return;
    pTouched->Toggle();
    const int64_t nWidth = m_nWidth;
    if (nWidth <= 0) {
        // A grid without a width has no neighbours.
        if (!m_bToldNoWidth) {
            m_bToldNoWidth = 1;
            g_pEngine->ConsolePrintf("Floor tiles of %s: no Width, only the touched tile toggles",
                                     m_sBaseName.c_str());
        }
    } else {
        const auto it = std::find(m_Tiles.begin(), m_Tiles.end(), hTile);
        const int64_t p = it == m_Tiles.end() ? -1 : it - m_Tiles.begin();
        const int64_t nRow = p / nWidth;
        const int64_t nCol = p % nWidth;
        const int64_t nRows = m_nRows;
        const int64_t nUp = (nRow == 0 ? nRows - 1 : nRow - 1) * nWidth + nCol;
        const int64_t nDown = nRow == nRows - 1 ? nCol : (nRow + 1) * nWidth + nCol;
        const int64_t nLeft = nCol == 0 ? (nRow + 1) * nWidth - 1 : nRow * nWidth + nCol - 1;
        const int64_t nRight = nCol == nWidth - 1 ? nRow * nWidth : nRow * nWidth + nCol + 1;
        for (int64_t nPos : {nUp, nLeft, nRight, nDown})
            if (CFloorTile* pTile = TileAt(nPos))
                pTile->Toggle();
    }
    if (AllLit())
        SendTriggerTextByName(this, m_sWinTriggerObject.c_str(), m_sWinTriggerMessage.c_str());
    m_bStepped = 1;
}

// ---------------------------------------------------------------------------
// Sprite

CFloorTileSprite::CFloorTileSprite()
    : CQelBase(OBJTYPE_SPRITE)
{
}

uint32_t CFloorTileSprite::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_PRECREATE && IsCreatedFromLevel(fData))
        if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData)) {
            pRecord->m_nObjectType = OBJTYPE_SPRITE;
            pRecord->m_dwFlags |= OBJFLAG_ROTATEABLESPRITE;
        }
    return nResult;
}

// Level properties and class records.
// clang-format off
BEGIN_PROPERTIES(CFloorTile)
    PropBool("InitialStateOn", false),
    PropLongInt("Index", 0),
END_PROPERTIES
REGISTER_CLASS(CFloorTile, CQelBase, 0, nullptr, nullptr)

BEGIN_PROPERTIES(CFloorTileMgr)
    PropString("BaseName", ""),
    PropBool("LightMode", true),
    PropBool("TouchNotify", false),
    PropBool("ResetTiles", false),
    PropLongInt("StartingIndex", 0),
    PropLongInt("EndingIndex", 0),
    PropLongInt("TotalWidth", 0),
    PropLongInt("Width", 0),
    PropReal("TileTime", 3.0f),
    PropReal("TileTimeOff", 5.0f),
    PropReal("FlashTime", 2.0f),
    PropString("WinTriggerObject", ""),
    PropString("WinTriggerMessage", ""),
    PropString("LitSprite0", "Sprites\\DemonTile0.spr"),
    PropString("LitSprite1", "Sprites\\DemonTile1.spr"),
    PropString("LitSprite2", "Sprites\\DemonTile2.spr"),
    PropString("LitSprite3", "Sprites\\DemonTile3.spr"),
END_PROPERTIES
REGISTER_CLASS(CFloorTileMgr, CQelBase, 0, nullptr, nullptr)

NO_PROPERTIES(CFloorTileSprite)
REGISTER_CLASS(CFloorTileSprite, CQelBase, CLASSFLAG_RUNTIMEONLY, nullptr, nullptr)
    // clang-format on
