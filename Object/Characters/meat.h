#pragma once
// CMeat: a damageable piece of the meat monster that rides on a node of the
// monster's model. The monster creates its pieces at run time, tells each the
// node it follows, sets its health and is told when it is destroyed. Enemies
// shoot pieces off with projectile talents; a hit on one piece (other than
// the monster's special piece 0) makes every other piece invulnerable until
// the monster clears them again. A regrown piece fades in over its timer.
#include "Actors/Damage.h"
#include "Framework/AITimer.h"
#include "Framework/PtrList.h"
#include "Framework/QelBase.h"

#include <mfc/CString.h>

#include <cstdint>

class CAIMeatMonster;
class CMeat;

// Every live meat piece, in construction order.
using CMeatList = PtrList<CMeat*>;
extern CMeatList s_MeatPieces;

class CMeat : public CQelBase {
public:
    CMeat();
    ~CMeat() override;

    static CMeat* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    // The owner, the node the piece follows and its index; without an owner
    // the index becomes -1 and the node empty.
    void SetMonster(CAIMeatMonster* pMonster, const char* sNode, int32_t nPiece);
    // A positive health becomes the maximum; the health is set without the
    // client being told of later changes.
    void SetHealth(float fHealth);

    // The owner, resolved now: null once the monster is gone.
    CAIMeatMonster* GetMonster() const;

    CDamage m_Damage;
    float m_fStartHealth;
    ObjHandle m_hMonster;  // the owner (resolved at each use)
    CString m_sNode;
    int32_t m_nPiece;  // 0 is the monster's special piece
    CAITimer m_FadeTimer;
    float m_fAlpha;

private:
    void Init();
    void Follow();
    void OnTouch(ObjHandle hToucher);
    void Save(MessageHandle hWrite);
    void Load(MessageHandle hRead);

    CMeatList::Node* m_pListNode;
};

// The object saved for a monster, turned back into its handle when it is a
// CAIMeatMonster, else 0.
ObjHandle ReadMeatMonster(MessageHandle hRead);

DECLARE_CLASS_RECORD(CMeat);
