#pragma once
// What the puzzle and info objects share: level-property reads into their
// members, texts and counts read back from saves, objects found by name and
// class, and the statements of a trigger text.
#include "Actors/Actor.h"
#include "Framework/QelBase.h"
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <cstdint>
#include <cstring>
#include <string>

// ---- Level properties (answered only during a precreate from the level) ----
// Each fills the member when the property is present and leaves it as it was
// otherwise -> true when present.
bool ReadPropInto(const char* sName, std::string* pOut);
bool ReadPropInto(const char* sName, float* pOut);
bool ReadPropInto(const char* sName, int32_t* pOut);  // LONGINT
bool ReadPropBoolInto(const char* sName, int32_t* pOut);
bool ReadPropVectorInto(const char* sName, Vector* pOut);
// Into a fixed member: cut to N - 1 characters and always terminated.
bool ReadPropChars(const char* sName, char* sDest, size_t nSize);
template <size_t N>
bool ReadPropChars(const char* sName, char (&sDest)[N])
{
    return ReadPropChars(sName, sDest, N);
}
// Copies a text into a fixed member: cut and terminated (null copies as "").
void CopyBounded(char* sDest, size_t nSize, const char* sSource);
template <size_t N>
void CopyBounded(char (&sDest)[N], const char* sSource)
{
    CopyBounded(sDest, N, sSource);
}

// ---- Saves ------------------------------------------------------------------
// A saved text reads back whole: ReadSavedString (Framework/SavedText.h).
// Reads a count of entries of at least nBytesEach bytes each -> true when
// that many entries fit the bytes left; otherwise prints
// "SaveGame load error: %u entries do not fit. (%s)" with the source name.
bool ReadSavedCount(MessageHandle hRead, uint32_t nBytesEach, const char* sSource,
                    uint32_t* pCount);

// ---- Objects ------------------------------------------------------------------
// The most numbered names ("%s%d") one collection of a manager looks at.
constexpr int kMaxNumberedMembers = 10000;
// The first object of the name (engine order); 0 when none. The count of
// objects of that name goes to pCount when given.
ObjHandle FirstObjectNamed(const char* sName, uint32_t* pCount = nullptr);
// The object behind a stored handle when it still exists and its class is
// or derives from sClass; null otherwise.
template <class T>
T* LiveObjectOfClass(ObjHandle hObject, const char* sClass)
{
    return hObject ? static_cast<T*>(QelObjectOfClass(hObject, sClass)) : nullptr;
}
// Game time (0 without an engine).
float GameTimeNow();

// ENGMSG_SAVE / ENGMSG_LOAD after the parent's part: the class's own part is
// written or read; a load whose part does not read back (a count that does
// not fit) answers 1, else the parent's answer stands.
template <class TParent, class TObject>
uint32_t ParentMessageWithCheckedPart(TObject* pObject, uint32_t msgId, void* pData, float fData,
                                      void (TObject::*pfnSave)(MessageHandle),
                                      bool (TObject::*pfnLoad)(MessageHandle))
{
    const uint32_t nResult = pObject->TParent::OnEngineMessage(msgId, pData, fData);
    const MessageHandle h = EngineDataToHandle(pData);
    if ((msgId != ENGMSG_SAVE && msgId != ENGMSG_LOAD) || !h || !g_pEngine)
        return nResult;
    if (msgId == ENGMSG_SAVE)
        (pObject->*pfnSave)(h);
    else if (!(pObject->*pfnLoad)(h))
        return 1;
    return nResult;
}

// The set-up messages of a manager (an object without a body that collects
// its members by name): at precreate the base first, then, for an object of
// the level, its properties through fnReadProps, and object type 0; at the
// first update, unless restored, an update at the next frame. -> the answer,
// or false in *pHandled for every other message.
template <class TFn>
uint32_t ManagerSetUpMessage(CQelBase* pObject, uint32_t msgId, void* pData, float fData,
                             TFn fnReadProps, bool* pHandled)
{
    *pHandled = msgId == ENGMSG_PRECREATE || msgId == ENGMSG_FIRSTUPDATE;
    if (!*pHandled)
        return 0;
    const uint32_t nResult = pObject->CQelBase::OnEngineMessage(msgId, pData, fData);
    if (msgId == ENGMSG_FIRSTUPDATE) {
        if (fData != 3.0f && g_pEngine)
            g_pEngine->ScheduleUpdate(pObject->m_hObject, 0.001f);
        return nResult;
    }
    if (nResult)
        return nResult;
    const int nFrom = RealToInt<int>(fData);
    if (nFrom == 1 || nFrom == 2)
        fnReadProps();
    if (auto* pRecord = static_cast<CObjectCreateRecord*>(pData))
        pRecord->m_nObjectType = OBJTYPE_PLAIN;
    return 0;
}

// ---- Trigger texts ---------------------------------------------------------------
// The whole text "ON" or "OFF", without regard to case -> 1 or 0; -1 for
// any other text.
int OnOffWord(const char* sText);

// ---- Clients ---------------------------------------------------------------------
// A message to one client with strings only (none, one or two).
void SendClientStrings(ClientHandle hClient, uint8_t nId, const char* sFirst = nullptr,
                       const char* sSecond = nullptr);
