#pragma once
// Clue triggers: invisible volumes that test, when a player walks in,
// whether the player holds the clue item they wait for. With it the
// "ItemFound" reaction fires, the item is taken away (unless told not to)
// and the trigger removes itself; without it "ItemNotFound" fires once per
// visit: a player who stays inside is not tested again until he has left and
// come back. CClueTrigger is a box of its own size; CClueTriggerBrush is
// shaped by a level brush.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>
#include <list>

// A clue trigger saves at most this many visitors (the count is a byte).
constexpr size_t kMaxSavedClueVisitors = 255;

class CPlayer;

class CClueTrigger : public CQelBase {
public:
    CClueTrigger();
    ~CClueTrigger() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // "LOCK" and "UNLOCK" (the whole text, any case).
    virtual void HandleTriggerMsg(ObjHandle hSender, const char* sText);

    // The reaction: a trigger text to the objects named target, or with no
    // message the player speaks the target word as a dialogue.
    void SendClueMessage(CPlayer* pPlayer, const CString& sTarget, const CString& sMessage);

    // Whether the object is among the visitors.
    bool IsVisitor(ObjHandle hObject) const;
    size_t VisitorCount() const;

    CString m_sClueItem;
    CString m_sFoundTarget;
    CString m_sFoundMessage;
    CString m_sNotFoundTarget;
    CString m_sNotFoundMessage;
    int32_t m_bLocked;
    Vector m_vDims;
    // Players inside, most recently seen first; a null entry is the marker
    // that separates those seen since the last update from the older ones.
    std::list<CILink*> m_Visitors;
    bool m_bHasMarker;
    int32_t m_bAutoRemove;

protected:
    void ReadProps();
    void FirstUpdate();

private:
    void OnTouch(ObjHandle hToucher);
    void OnPresence(ObjHandle hObject);
    void DropUnseen();
    void ClearVisitors();
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);
};

class CClueTriggerBrush : public CClueTrigger {
public:
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
};

DECLARE_CLASS_RECORD(CClueTrigger);
DECLARE_CLASS_RECORD(CClueTriggerBrush);
