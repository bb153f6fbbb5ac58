#pragma once
// The SWAT squad: armed characters of the good side, riflemen
// (CAISwatGuy) and grenadiers (CAISwatGrenadier), who fight as a squad
// (CAISwatBrain). The A and B members also watch the player: a talent the
// player uses in their sight brings a warning (A only) and then the
// mission's failure, and a gun the player points at a B member fails the
// mission too. The level switches these rules on per member with the
// script commands "TALENTSBAD" and "GUNBAD".
#include "Characters/CharacterFrame.h"

class CSpellInst;

// What a lettered member watches by and the model name its sound sets are
// looked up under (null: its model's).
struct SwatVariant {
    uint32_t dwRules;
    const char* sSoundBase;
};
// Rules of SwatVariant::dwRules.
constexpr uint32_t kSwatWatchesTalents = 0x1;
constexpr uint32_t kSwatWatchesGun = 0x2;

// m_nTalentWarning: none given, warned, failure line said, mission failed.
constexpr int32_t kTalentWarningNone = 0;
constexpr int32_t kTalentWarned = 1;
constexpr int32_t kTalentFailLine = 2;
constexpr int32_t kTalentMissionFailed = 3;
// m_nGunWarning: nothing, failure line said, failure sent.
constexpr int32_t kGunWarningNone = 0;
constexpr int32_t kGunFailLine = 1;
constexpr int32_t kGunMissionFailed = 2;
// The text of the mission failure for the player's talents.
constexpr uint32_t kTalentsFailureText = 6505;

class CAISwat : public CAIBase {
public:
    CAISwat();
    // A member that goes clears the warned talent link it owns.
    ~CAISwat() override;
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
    CString GetModelBaseName() override;
    // B members: says the "gunfail" line once while GUNBAD is set, and
    // always answers handled (the common gun response never runs).
    int ReactToGun(ObjHandle hPlayer) override;
    // CAIBase's update, then the rules the member watches by.
    void Update() override;

    // The talent rule, once a frame (A and B members).
    void CheckTalents();
    // The gun rule, once a frame after the talent rule (B members).
    void CheckGun();
    // The member's kind watches by the rule (kSwatWatches*).
    bool Watches(uint32_t dwRule) const;
    // False for the harmless talents: binding self talents, "Heal",
    // "Telekinesis" and "MindsEye".
    static bool IsThreateningTalent(const CSpellInst* pTalent);
    // A dialogue sound of the member's own is playing, or the rest of a line
    // he was saying when the game was saved has not run out yet.
    bool IsSpeaking() const;
    // Seconds left of the line the member is saying (0: none): what a save
    // keeps, so that a failure waiting for the line's end comes when it
    // would have ended, not at the load.
    float LineTimeLeft() const;

    // The one talent a member last warned about, shared by every member:
    // its owner is that member. Never destroyed, so no static destructor
    // calls the engine.
    static CILink& WarnedTalent();
    // Empties the shared link (a world start, its owner going).
    static void ClearWarnedTalent();

    int32_t m_nTalentWarning = kTalentWarningNone;
    int32_t m_nGunWarning = kGunWarningNone;
    int32_t m_bIgnoreHarmless = 0;
    // What the lettered member watches by; null for the family bases.
    const SwatVariant* m_pVariant = nullptr;
    // Runs for the length of the last line SayLine started (m_hLineSound).
    CAITimer m_LineTimer;
    SoundHandle m_hLineSound = 0;
    // The rest of a line said before the save the member was loaded from;
    // done otherwise.
    CAITimer m_RestoredLine;

protected:
    // A kind's engine message: CAISwat's, then at a first update (unless
    // restored) the good side, and at a first update and a load, while the
    // server preloads, its weapon's model and skin.
    uint32_t KindEngineMessage(uint32_t msgId, void* pData, float fData, const char* sWeaponModel,
                               const char* sWeaponSkin);

private:
    // Says a warning or failure line with TALKANIM held off.
    void SayLine(const CString& sLine);
    void SaveSwat(MessageHandle hWrite);
    void LoadSwat(MessageHandle hRead);
};
DECLARE_CLASS_RECORD(CAISwat);

class CAISwatGuy : public CAISwat {
public:
    CAISwatGuy();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAISwatGuy);

class CAISwatGrenadier : public CAISwat {
public:
    CAISwatGrenadier();
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    int CreateBrain() override;
};
DECLARE_CLASS_RECORD(CAISwatGrenadier);

// The lettered members.
DECLARE_AI_VARIANT(CAISwatGuyA, CAISwatGuy);
DECLARE_AI_VARIANT(CAISwatGuyB, CAISwatGuy);
DECLARE_AI_VARIANT(CAISwatGuyC, CAISwatGuy);
DECLARE_AI_VARIANT(CAISwatGuyD, CAISwatGuy);
DECLARE_AI_VARIANT(CAISwatGrenadierA, CAISwatGrenadier);
DECLARE_AI_VARIANT(CAISwatGrenadierB, CAISwatGrenadier);
DECLARE_AI_VARIANT(CAISwatGrenadierC, CAISwatGrenadier);
