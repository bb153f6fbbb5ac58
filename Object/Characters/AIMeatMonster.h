#pragma once
// CAIMeatMonster: the stationary boss of a four-sided chamber. It cannot be
// hurt itself: nine flesh pieces (CMeat) ride on nodes of its model, eight
// meat pieces ("Meat1" to "Meat8") shielding its brain piece ("Brain"), and
// only talents hurt them. The brain piece can be destroyed once no meat piece
// is left; that ends one level of the fight (CAIMeatMonsterBrain). Lost meat
// pieces grow back while the brain piece is attached. Between its attack
// sequences the monster sinks, moves to the next side of the chamber and
// rises again; its pounds cast talents from its arm nodes toward the
// chamber's centre.
#include "AI/AIBase.h"
#include "Framework/ILink.h"

#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <vector>

inline constexpr char kMeatMonsterModel[] = "models\\characters\\MeatMonster_1.abc";
constexpr int32_t kMeatMonsterCharacterId = 33;
// Piece 0 is the brain piece, 1 to 8 the meat pieces.
constexpr int32_t kMeatPieceCount = 9;
constexpr int32_t kMeatBrainPiece = 0;
// The chamber's sides ("Side1" to "Side4").
constexpr int32_t kMeatMonsterSides = 4;

class CAIMeatMonsterBrain;

class CAIMeatMonster : public CAIBase {
public:
    CAIMeatMonster();
    ~CAIMeatMonster() override;

    // The monster of a handle, or null when the object is none or not a
    // CAIMeatMonster (or a class derived from it).
    static CAIMeatMonster* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    // Talents never act on the monster itself: their messages are dropped.
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    const char* GetIdleAnim() override;
    const char* GetWalkAnim() override;
    // The monster has no health of its own in play: both do nothing.
    uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void OnTriggerString(const char* sText, ObjHandle hSender) override;
    int CreateBrain() override;

    // A piece has been destroyed (called by the piece).
    virtual void OnMeatLost(int32_t nPiece);

    // Creates the piece when it is not there (fading in with bGrowBack),
    // then sets the brain piece's and the piece's vulnerability.
    void CreatePiece(int32_t nPiece, bool bGrowBack);
    // Every missing piece at once, without fading.
    void CreateMissingPieces();
    // Deletes and detaches every attached piece (its loss time noted).
    void RemoveAllPieces();
    // Meat pieces (1 to 8) attached.
    int CountMeatPieces() const;
    // Places the monster at the next side of its order, facing the centre
    // -> 0 when that side's marker does not exist.
    int MoveToNextSide();
    // The first update of a new monster: regrowth time, hidden, its
    // alignment, its still pose and its side order.
    void InitFight();
    // Every update: regrowth, the armed pound's talent at the "FIRE" key,
    // the meat pieces vulnerable again.
    void UpdatePieces();
    // Casts the talent from the arm of the pound toward the centre.
    void CastPoundTalent(const char* sTalent);

    CAIMeatMonsterBrain* MeatBrain() const;

    float m_fMeatRegenerateTime;
    AttachHandle m_hPieceAttach[kMeatPieceCount];  // 0: the piece is not there (not saved)
    CILink m_Pieces[kMeatPieceCount];
    float m_fPieceLostTime[kMeatPieceCount];  // game time of each loss
    CString m_sSide[kMeatMonsterSides];
    std::vector<int32_t> m_SideOrder;  // sides still to visit, from the front
    CString m_sDeathTarget;
    CString m_sDeathMessage;
    Vector m_vCenter;
    int32_t m_bPounding;
    int32_t m_bDoublePound;
    int32_t m_bPoundLeft;
    // Set by a load: the pieces' attachments are looked up again (not saved).
    uint8_t m_bFindAttachments;

private:
    void ReadProps();
    // After a load: each saved piece's attachment as the engine restored it
    // (a piece without one counts as missing).
    void FindPieceAttachments();
    void SetBrainPieceInvulnerable(bool bOn);
    void PlayKeySound(const char* sKey);
    void Save(MessageHandle hWrite);
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CAIMeatMonster);
