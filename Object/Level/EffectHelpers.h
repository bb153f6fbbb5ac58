#pragma once
// Small steps the effect and sound objects share: the stored part after the
// parent's (and the parent's answer with it), the trigger text of OBJMSG_TRIGGER, preload mode, byte-sized
// level values and the soonest update.
#include "Framework/ObjectMsgs.h"
#include "Module/EngineInterface.h"

#include <mfc/CString.h>

#include <algorithm>
#include <cstdint>

// The soonest update an object can ask for: the next frame.
constexpr float kNextFrameUpdate = 0.001f;
// PreloadFile's type of sound files.
constexpr uint32_t kPreloadSound = 3;

// ENGMSG_SAVE / ENGMSG_LOAD after the parent's part (its result given):
// the class's own part is written or read when there is a message and an
// engine; the parent's result is returned.
template <class TSave, class TLoad>
uint32_t SaveOrLoadOwnPart(uint32_t nParentResult, uint32_t msgId, void* pData, TSave save,
                           TLoad load)
{
    const MessageHandle h = EngineDataToHandle(pData);
    if (h && g_pEngine) {
        if (msgId == ENGMSG_SAVE)
            save(h);
        else
            load(h);
    }
    return nParentResult;
}

// The parent's answer to an engine message the class passes on; on
// ENGMSG_SAVE / ENGMSG_LOAD the class's own part follows the parent's.
template <class TParent, class TObject>
uint32_t ParentMessageWithOwnPart(TObject* pObject, uint32_t msgId, void* pData, float fData,
                                  void (TObject::*pfnSave)(MessageHandle),
                                  void (TObject::*pfnLoad)(MessageHandle))
{
    const uint32_t nResult = pObject->TParent::OnEngineMessage(msgId, pData, fData);
    if (msgId != ENGMSG_SAVE && msgId != ENGMSG_LOAD)
        return nResult;
    return SaveOrLoadOwnPart(
        nResult, msgId, pData, [&](MessageHandle h) { (pObject->*pfnSave)(h); },
        [&](MessageHandle h) { (pObject->*pfnLoad)(h); });
}

// The text of an OBJMSG_TRIGGER after the message is rewound -> false for
// other messages or without a message or an engine.
inline bool ReadTriggerText(uint32_t msgId, MessageHandle hRead, char (&sText)[kTriggerTextSize])
{
    RewindMessage(msgId, hRead);
    if (msgId != OBJMSG_TRIGGER || !hRead || !g_pEngine)
        return false;
    sText[0] = '\0';
    g_pEngine->ReadString(hRead, sText, kTriggerTextSize);
    sText[kTriggerTextSize - 1] = '\0';
    return true;
}

// Calls fn(words) for each statement of the text that has words, in order,
// until the splitter reports the end; a statement too long for the word list
// is skipped.
template <class F>
void ForEachStatement(const char* sText, F&& fn)
{
    if (!g_pEngine || !sText)
        return;
    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const uint32_t nSplit = g_pEngine->Utility()->SplitWords(&words);
        if (nSplit == SPLIT_END)
            break;
        if (nSplit == SPLIT_OK && words.m_nWords > 0)
            fn(static_cast<const CWordList&>(words));
    }
}

inline bool InPreloadMode()
{
    return g_pEngine && (g_pEngine->GetServerModeFlags() & SERVERMODE_PRELOAD) != 0;
}

// A LONGINT kept in a byte: clamped to 0..255 rather than wrapped.
inline uint8_t ClampToByte(int32_t n)
{
    return static_cast<uint8_t>(std::clamp(n, 0, 255));
}
