#pragma once
// CPickupObject: the common base of every item that lies in a level and is
// taken by touching it (personal items, health and Kesmir items and
// containers, talent cards). The base owns the whole life of a pickup: its
// level properties, how it is shown (with a looping client effect in single
// player), who may take it and what taking it does (message to the taker
// through GiveTo, command, sound, effect), waiting for a "Trigger" word,
// respawning, the trigger words of level scripts and its saved record. A
// kind decides only what the taker receives (GiveTo) and its look.
//
// After creation, a teleport and each respawn time the pickup runs two short
// updates: the first shows it again with its respawn effect, the second makes
// it touchable; a touch before that is ignored.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

class CPickupObject : public CQelBase {
public:
    CPickupObject();
    ~CPickupObject() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // Clients activate pickups (OBJMSG_ACTIVATE); the activation counts only
    // while the pickup shows itself clickable, from within its distance.
    bool TakesClientMessage(uint8_t nId) const override;

    // Gives the item to the toucher -> non-zero when it was accepted. The
    // base refuses.
    virtual int GiveTo(ObjHandle hToucher);
    // Runs "Command" when it is a valid command.
    virtual void RunTouchCommand();
    // Hides the pickup; removes it (respawn time 0 or less) or wakes it again
    // after the respawn time.
    virtual void OnPickedUp();
    // Visible and touchable again; with bWithEffect -> Show(), else 0.
    virtual int Respawn(int bWithEffect);
    // Shows the pickup (1), or puts it into its waiting state (0).
    int Show();

    CString m_sSound;
    CString m_sFxName;
    CString m_sPickupFxName;
    CString m_sRespawnFxName;
    CString m_sModel;
    CString m_sSkin;
    CString m_sCommand;
    Vector m_vDims;
    int32_t m_bGravity;
    int32_t m_bClickable;
    CString m_sClickCommand;
    uint32_t m_nDistanceToActivate;
    float m_fRespawnTime;
    int32_t m_bWaitForTrigger;
    int32_t m_bPlayerOnly;
    int32_t m_bFromWorld;
    uint8_t m_nUpdateCount;
    CILink m_WaitFxLink;
    CILink m_FxLink;

protected:
    // Puts the model and skin into a create record's file and skin fields.
    void CopyLookInto(CObjectCreateRecord* pRecord) const;
    // Sets the attached effect object's flags (nothing without one).
    void SetFxFlags(uint32_t dwFlags);
    // Removes the effect object of a link and breaks the link.
    void RemoveFxObject(CILink& link);
    // Runs a command text when it is valid (sender the pickup, id -1).
    void RunCommand(const CString& sCommand);
    // Plays the pickup sound at the pickup.
    void PlayPickupSound();
    // In preload mode: the model, skin and sound files and the three effects.
    void Preload();
    // The base's handling of a touch.
    void OnTouch(ObjHandle hToucher);
    // The trigger words of one statement.
    void HandlePickupWord(const CWordList& words);
    // The pickup's own record (after the CQelBase one).
    void SaveRecord(MessageHandle hWrite);
    void LoadRecord(MessageHandle hRead);

private:
    void ReadProps();
    void FirstUpdate();
    void UpdatePickup();
    void OnActivate(ObjHandle hSender);
};

DECLARE_CLASS_RECORD(CPickupObject);
