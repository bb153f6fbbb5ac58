#pragma once
// The psi-target game, a shooting gallery for talents. Targets (CPsiTarget,
// world models) rest below the floor; the manager (CPsiTargetManager) raises
// a few of them at a time, drawn at random, and the player must hit each
// raised target with a talent before it sinks again. Three levels, each with
// its own stay-up time, targets per level, targets per wave and misses that
// lose; the level designer's objects answer a level's message with
// "LEVELUP" (or "RESTARTLEVEL" after a failure). After the third level the
// manager reports a pass, or a perfect result when every target was hit.
#include "Framework/ILink.h"
#include "Framework/QelBase.h"

#include <string>
#include <vector>

class CPsiTargetManager;

// Target states.
constexpr int32_t PSITARGET_UP = 1;
constexpr int32_t PSITARGET_RISING = 2;
constexpr int32_t PSITARGET_LOWERING = 4;
constexpr int32_t PSITARGET_DOWN = 8;

class CPsiTarget : public CQelBase {
public:
    CPsiTarget();

    static CPsiTarget* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    void Update() override;

    // Starts a rise; the target stays up for the seconds once risen.
    void Raise(float fUpTime);
    // The manager, when the link still holds one.
    CPsiTargetManager* Manager() const;

    CILink m_Manager;
    int32_t m_nTargetState;
    Vector m_vBasePos;  // lowered position
    float m_fStateStart;
    float m_fSpeed;  // Height / MoveTime
    float m_fHeight;
    float m_fMoveTime;
    float m_fUpTime;
    int32_t m_bHit;  // the current raise was hit

private:
    void OnTouch(ObjHandle hToucher);
    void PlaySound(const std::string& sFile);
    void PlaceAtHeight(float fHeight);
    void SaveFields(MessageHandle hWrite);
    void LoadFields(MessageHandle hRead);
};

// One level's settings.
struct PsiLevel {
    float m_fUpTime = 0.0f;
    int32_t m_nLevelsInTarget = 0;  // targets that go down in the level
    int32_t m_nTargetsToShow = 0;   // targets raised per wave
    int32_t m_nMissesToReset = 0;
    std::string m_sTriggerObject;
    std::string m_sTriggerMessage;
    std::string m_sTriggerFailObject;
    std::string m_sTriggerFailMessage;
};

constexpr int kPsiLevels = 3;

class CPsiTargetManager : public CQelBase {
public:
    CPsiTargetManager();

    static CPsiTargetManager* FromHandle(ObjHandle hObject);

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    void Update() override;

    void FindTargets();
    void RaiseTargets();
    void OnTargetHit();
    void OnTargetDown();
    // The current level's settings; null outside levels 0..2.
    const PsiLevel* CurrentLevel() const;

    int32_t m_bFindTargets;
    int32_t m_bFinished;
    float m_fInitialDelay;
    PsiLevel m_Levels[kPsiLevels];
    std::string m_sPsiTarget;
    int32_t m_nLevel;
    int32_t m_nLevelHits;
    int32_t m_nRaised;
    int32_t m_nTotalDown;
    int32_t m_nTotalHits;
    int32_t m_nReserved;
    int32_t m_nLevelDown;
    int32_t m_nSavedTotalDown;
    int32_t m_nSavedTotalHits;
    std::string m_sUpSound;
    std::string m_sDownSound;
    std::string m_sStoppedSound;
    std::string m_sImpactSound;
    std::string m_sFinishedLoseObject;
    std::string m_sFinishedLoseMessage;
    std::string m_sFinishedPassObject;
    std::string m_sFinishedPassMessage;
    std::string m_sFinishedPerfectObject;
    std::string m_sFinishedPerfectMessage;
    std::vector<ObjHandle> m_Targets;  // in name order

private:
    void OnText(const char* sText);
    void ReadProps();
    void SaveFields(MessageHandle hWrite);
    bool LoadFields(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(CPsiTarget);
DECLARE_CLASS_RECORD(CPsiTargetManager);
