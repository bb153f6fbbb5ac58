#pragma once
// CAIBase: the generic AI character, the base of every computer-driven
// figure. It adds to CActor a tuning section in the AI attribute file, a
// brain, a current and a pending task, an embedded movement state,
// perception and targets, combat choices, reactions and a held weapon.
//
// AIBase.cpp holds the class as a whole (properties, construction, engine
// messages, first update, accessories, attribute reads); AIBaseUpdate.cpp the
// per-frame update, thinking and task control; AIBasePerception.cpp sight,
// looks, targets, alliances and the movement tests; AIBaseCombat.cpp the
// talent-use profiles; AIBaseResponses.cpp messages, sounds and responses;
// AIBaseScripts.cpp the script queue.
#include "AI/AIMovement.h"
#include "AI/AIScript.h"
#include "AI/PathNodeList.h"
#include "Actors/Actor.h"
#include "Actors/Motion.h"
#include "Framework/AITimer.h"
#include "Framework/ILink.h"
#include "Framework/LinkList.h"
#include "Framework/PtrList.h"

#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstdint>
#include <functional>

class CAIBase;
class CAIBrain;
class CAITask;
class CSpellDef;
class CWeapon;

// Every live AI character in construction order.
using CAIList = PtrList<CAIBase*>;
extern CAIList s_AIList;

// Attack modes (m_nAttackMode).
constexpr int32_t ATTACKMODE_TALENT = 0;
constexpr int32_t ATTACKMODE_GUN = 1;
constexpr int32_t ATTACKMODE_MELEE = 2;
constexpr int32_t ATTACKMODE_FIST = 3;

// Visibility grades (GetVisibility, m_nTargetVisibility).
constexpr int32_t TARGETVIS_NONE = 0;
constexpr int32_t TARGETVIS_TOP = 1;
constexpr int32_t TARGETVIS_SIDE = 2;
constexpr int32_t TARGETVIS_PASTACTOR = 3;
constexpr int32_t TARGETVIS_FULL = 4;

// Response texts (m_sResponses, m_nResponseIndex).
enum AIResponse : int {
    AIRESPONSE_IDLE = 0,
    AIRESPONSE_SPOT,
    AIRESPONSE_DAMAGE,
    AIRESPONSE_DEATH,
    AIRESPONSE_TALK,
    AIRESPONSE_CLUEITEM,
    AIRESPONSE_BADGE,
    AIRESPONSE_GUN,
    AIRESPONSE_HOLSTER,
    AIRESPONSE_NONHOLSTER,
    AIRESPONSE_SPELL,
    AIRESPONSE_MINDREAD,
    AIRESPONSE_COUNT
};

// A reaction or talent-use profile of a character.
constexpr int32_t ACTIONPROFILE_NONE = 0;
constexpr int32_t ACTIONPROFILE_CAST = 1;
constexpr int32_t ACTIONPROFILE_AVOID = 2;
constexpr int32_t ACTIONPROFILE_FLEE = 3;
struct CActionProfile {
    int32_t nType;
    float fA;  // CAST: attack weight; other types: first weight of the pair
    float fB;  // CAST: defence weight; other types: second weight
    CSpellDef* pTalent;
};
using CActionProfileList = PtrList<CActionProfile*>;

// The longest model or skin name a character writes into its create record.
constexpr uint32_t kAIModelNameChars = 127;
// How often a segment test may be continued past an object before it counts
// as blocked (a row of talents or actors).
constexpr int kAIMaxSegmentContinues = 32;
// The most candidates one look takes over all its lists, and talents.
constexpr int kAIMaxLookCandidates = 20;
constexpr int kAIMaxIncomingTalents = 100;

class CAIBase : public CActor {
public:
    CAIBase();
    ~CAIBase() override;

    // The AI character of a handle, or null when the object is none or not
    // of this class.
    static CAIBase* FromHandle(ObjHandle hObject);
    // Whether the object is a character in its damage grace (its first two
    // updates, fresh or restored), which drops health changes and kills
    // unhandled. Whatever hurts an object at most once per wait (once a
    // second, once per talent instance, only its first toucher) starts no
    // wait for a blow dropped so: the blow counts once the grace is over.
    static bool InDamageGrace(ObjHandle hObject);

    // ---- CQelBase / CActor operations -------------------------------------
    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;
    // A player's client may ask for the character's health and talk to it.
    bool TakesClientMessage(uint8_t nId) const override;
    bool IsAttackable() override;
    bool HasMoved(bool bForce) override;
    void SetAlignment(int32_t nGroup) override;
    bool CanSeePoint(const Vector* pPoint) override;
    float GetMoveSpeed() override;
    const char* GetIdleAnim() override;
    const char* GetWalkAnim() override;
    void Update() override;
    void PostUpdate() override;

    // ---- The character's own operations -----------------------------------
    virtual CAITask* CreateTask(int32_t nId);
    virtual CString GetModelBaseName();
    virtual CString GetTalkSound();
    virtual CString GetBadgeSound();
    virtual CString GetGunSound();
    virtual CString GetMindsEyeSound();
    virtual CString GetDeathSound();
    virtual CString GetHolsterSound();
    virtual CString GetMercySound();
    virtual CString GetNonHolsterSound();
    virtual CString GetPainSound();
    virtual CString GetSpotSound();
    virtual CString GetTauntSound();
    virtual CString GetTalentWarningSound();
    virtual CString GetTalentFailSound();
    virtual CString GetGunFailSound();
    virtual int ReactToGun(ObjHandle hPlayer);
    virtual void Think();
    virtual void SetMood(int32_t nMood);
    virtual int ChooseAttackMode();
    virtual int GetVisibility(ObjHandle hObject);
    virtual int IsLineClear(const Vector& vFrom, const Vector& vTo, Vector* pvHit,
                            ObjHandle* phHit);
    // Asks for an animation; PostUpdate plays it -> 0 when the model has no
    // such animation. The eye offset follows the model's "Head" node.
    virtual int SetAnimation(const char* sAnim, int bLoop, float fValue);
    virtual void OnTriggerString(const char* sText, ObjHandle hSender);
    virtual int CreateBrain();
    virtual float GetSightRange() { return m_fSightRange; }
    virtual float GetHearRange() { return m_fHearRange; }
    virtual float GetPunchDamage() { return m_fPunchDamage; }

    // ---- Attribute reads (section m_sAttributeSet, "Parent" chains) ---------
    float GetAttributeFloat(const char* sKey, float fDefault);
    // A radius, distance or range in world units (GetButeLengthInherited):
    // a value that is no length gives the default.
    float GetAttributeLength(const char* sKey, float fDefault);
    int GetAttributeInt(const char* sKey, int nDefault);
    CString GetAttributeString(const char* sKey, const char* sDefault);
    // Whether a section of the chain has the key.
    bool HasAttribute(const char* sKey);

    // ---- Set-up ------------------------------------------------------------
    void ReadProps(CObjectCreateRecord* pRecord);
    void SetModelFromTable(CObjectCreateRecord* pRecord);
    void InitialUpdate(float fData);
    void AttachAccessories();

    // ---- Frame and tasks -----------------------------------------------------
    int StartTask(int32_t nId, const void* pParams, int bForce);
    void EndNextTask();
    void CommitTask();
    int IsTaskDone();
    int TaskSucceeded();
    // The type of the current task, -1 without one.
    int32_t CurrentTaskType() const;
    // Opens a creature just made to its summoner's kill: the grace of its
    // first updates is over and an appearance still running (current or
    // pending) ends, giving back the vulnerability it held.
    void EndAppearance();

    // ---- Perception, targets and alliances --------------------------------------
    int GunSightCheck(ObjHandle hPlayer);
    int LookForPlayers();
    int LookForTargets();
    int LookForTalents();
    int SetTarget(ObjHandle hObject, int bCheckVisibility);
    int SetTargetByName(const char* sName, const char* sClass, int bCheckVisibility);
    int SetFollowObject(ObjHandle hObject, int bCheckVisibility);
    int SetFollowObjectByName(const char* sName, const char* sClass, int bCheckVisibility);
    void SetAlliance(CActor* pActor, int nRelation);
    void SetAllianceByName(const char* sName, int nRelation);
    int IsEnemy(CActor* pActor);
    int IsFriend(CActor* pActor);
    void ResetPerception();
    int IsSpotFree(ObjHandle hIgnore, const Vector& vPoint, const Vector& vExtents);
    int CanMoveTo(const Vector& vFrom, const Vector& vTo, int bCheckLedge, ObjHandle hIgnore);
    Vector EyePosition();

    // ---- Combat: talent-use profiles ------------------------------------------
    // Where a talent instance's line of flight passes nearest the character
    // -> 0 when the instance moves away from it.
    int PredictTalentPath(ObjHandle hInstance, Vector* pvPoint);
    void InitActionProfiles();
    void SetTalentUse(const char* sKey, float fAttack, float fDefence);
    void RemoveTalentUse(const char* sKey);
    void ParseTalentList(const char* sText);
    void ClearTalentUse();
    void FreeActionProfiles();
    // The talent-use profile of a talent definition, or null.
    CActionProfileList::Node* FindTalentUse(const CSpellDef* pTalent) const;

    // ---- Responses, sounds ----------------------------------------------------------
    // The words of a sound set into *pWords: the set's key in the model base
    // name's section (bDirect), or in the section that section's "Sounds"
    // key names -> 1 when the set has a word.
    int GetSoundSet(const char* sSet, CWordList* pWords, int bDirect);
    // One of the set's sounds at random, "" without the set. With two or
    // more sounds the one drawn last (by any character) is never drawn again
    // at once.
    CString GetRandomSound(const char* sSet, int bDirect);
    // Fires the selected statement of a response text -> 1 when it counts
    // as handled.
    int SendResponse(int nIndex, const char* sText);
    int RespondSpot();
    void PreloadResources();

    // ---- Damage, death and responses (AIBaseResponses.cpp) -----------------
    virtual uint32_t OnAlterHealth(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    uint32_t OnAlterKesmir(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    // Character families that die their own way (bosses) override it.
    virtual uint32_t OnKilled(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    int RespondIdle();
    int RespondDamage();
    int RespondDeath();
    int RespondHolster();
    int RespondNonHolster();
    int RespondSpell();
    int RespondMindRead();
    int RespondBadge(ObjHandle hPlayer);
    int RespondTalk(ObjHandle hPlayer);
    int RespondClueItem(ObjHandle hPlayer);
    // A hostile character (a brain in a mood other than idle, and group 2 or
    // an enemy of the player) ignores the player's badge, talk and gun.
    int IgnoresPlayer(ObjHandle hPlayer);
    // Speaks a line with the subtitles' advance time -> 1 when it played.
    int SpeakLine(const char* sSound);

    // ---- Combat choices (AIBaseCombat.cpp) -----------------------------------
    // Sets the attack mode and its ranges -> the expected damage of one attack.
    float SelectAttackMode(int32_t nMode);
    // Starts the attack of the current mode -> 1 when a task started.
    int Attack();
    // A blow at the object ahead within m_fMaxAttackRange (fRange is not read).
    void MeleeStrike(float fRange, float fDamage);
    static int GetTalentClass(const CSpellDef* pDef);
    static uint32_t GetTalentReactionBits(const CSpellDef* pDef);
    CSpellDef* ChooseTalent(int bAttack);
    int CanCastTalentOn(const CSpellDef* pDef, CActor* pTarget);
    float GetTalentUsefulness(const CSpellDef* pDef);
    float GetTalentThreat(ObjHandle hInstance);
    float ScoreActionProfile(const CActionProfile* pProfile, ObjHandle hInstance, float fWeight);
    // The talents of the cast profiles having all of dwBits, best weights
    // first -> how many were written.
    int FindTalentUses(uint32_t dwBits, CSpellDef** ppOut, int nMax);

    // ---- Scripts (AIBaseScripts.cpp) ---------------------------------------
    // Queues the commands of the text as one script (at most 40 are kept).
    void QueueScript(int32_t nFlags, const char* sText);
    // Runs the queue's commands until one waits -> 1 when one waits.
    int RunScripts();
    // Empties the queue and ends the current task.
    void ClearScripts();
    void RemoveScript(CAIScript* pScript);
    // A newer script went ahead of the running one: its command steps back
    // and the current task is parked in it (PostUpdate).
    void PreemptScript();
    // Runs one command -> 1 when the script waits, 0 to go on at once.
    // Character classes extend it and pass the ids they do not handle down.
    virtual int ExecuteScriptCommand(CAIScriptCmd* pCmd, CAITask* pParkedTask);

    // ---- Stored form (AIBaseSave.cpp) ------------------------------------------
    // The character's block, after CActor's. Load -> false (with a console
    // line naming the character) when the record is refused.
    bool SaveAI(MessageHandle hWrite);
    bool LoadAI(MessageHandle hRead);

    // ---- Single player: an innocent hurt by the player ----------------------
    // An innocent character hurt by the player (its talent, an area of its
    // talent, a creature it summoned, or the player itself) fails the
    // player's mission: "MissionFailed Innocent" goes to the player. Not while
    // the player plays its second character, nor for the player's AI proxy,
    // a character outside alignment group 0 or a summoned one.
    void CheckMissionFailedInnocent(ObjHandle hDamager);

    // ---- Members, in order -----------------------------------------------------
    CMotion m_Motion;
    int32_t m_nScripts;
    CAIScript* m_pCurScript;  // the script being run
    CAIScriptQueue m_Scripts;
    CILink m_hTarget;
    CILink m_hFollowObject;
    float m_fFollowDistance;
    CILink m_hSeenPlayer;
    Vector m_vTargetPos;
    int32_t m_nTargetVisibility;
    int32_t m_nPrevTargetVisibility;
    int32_t m_nSeenPlayerVisibility;
    CILinkList m_IncomingTalents;
    CAITimer m_EnemyLookTimer;
    CAITimer m_PlayerLookTimer;
    CAITimer m_AllyLookTimer;
    CAITimer m_TalentLookTimer;
    int32_t m_nAttackMode;
    float m_fMaxAttackRange;
    float m_fMinAttackRange;
    CSpellDef* m_pCurTalent;
    CString m_sInitialMessage;
    CString m_sResponses[AIRESPONSE_COUNT];
    uint8_t m_nResponseIndex[AIRESPONSE_COUNT];
    CString m_sAttributeSet;
    CString m_sSpawnObject;
    Vector m_vSpawnObjectVel;
    int32_t m_nCharacterId;
    // The accessory objects are CActor's list (m_Accessories).
    CString m_sAccessories;
    uint8_t m_nHeadphones;
    uint8_t m_nWeaponKind;
    CILink m_hWeapon;
    int32_t m_nNumShots;
    uint8_t m_bUpdatedOnce;
    int32_t m_bSetupPending;
    uint8_t m_bInvulnerable;
    CILinkList m_Enemies;
    CILinkList m_Friends;
    CILinkList m_Allies;
    CAITimer m_ThinkTimer;
    CAIBrain* m_pBrain;
    int32_t m_bTaskLocked;
    CAITask* m_pCurTask;
    CAITask* m_pNextTask;
    CAIStateMovement m_Movement;
    int32_t m_bRun;
    int32_t m_bWasHit;
    CAITimer m_HitTimer;
    Vector m_vEyeOffset;
    int32_t m_bCanBeAttacked;
    int32_t m_bAutoRemoveClueItem;
    int32_t m_bCanFeelPain;
    int32_t m_bSpotPending;
    int32_t m_bStrictPath;
    int32_t m_bIgnoreCinematics;
    int32_t m_bMoodLock;
    int32_t m_bTalentsBad;
    int32_t m_bGunBad;
    float m_fSightRange;
    float m_fSightAngle;
    float m_fHearRange;
    float m_fGunSightRange;
    float m_fPunchDamage;
    CILink m_hToucher;
    CString m_sCharacterText;
    CActionProfileList m_ActionProfiles;
    CAIList::Node* m_AIListPos;
    CILink m_hSummoner;
    int32_t m_bSummoned;
    int32_t m_bSummonedByPlayer;
    int32_t m_nCharacterFlag;
    int32_t m_bKeepTarget;
    int32_t m_nHoldCount;
    // The aggressive mood's damage reaction never switches to the tactical
    // mood while set.
    int32_t m_bNoRetreat;
    // While set, the target look also examines AI characters that have not
    // moved since the last look (not saved).
    int32_t m_bCheckStillActors;
    float m_fLookEnemiesTimeMin;
    float m_fLookEnemiesTimeMax;
    float m_fShieldTime;
    float m_fHealTime;
    // The patrol route (script PATROLPATH); the follow-path task takes
    // this list type as it is.
    CPathNodeList m_Path;
    uint32_t m_nEnemyLookFrame;
    uint32_t m_nPlayerLookFrame;
    uint32_t m_nTalentLookFrame;
    int32_t m_bCheckFloor;
    CAITimer m_LifeTimer;
    CString m_sWalkAnim;
    CString m_sIdleAnim;
    CString m_sCurAnim;
    uint8_t m_bCurAnimLoop;
    float m_fCurAnimValue;
    int32_t m_bDialogueDone;
    int32_t m_bMindReadDialogue;
    int32_t m_bAutoFace;
    int32_t m_bTalkAnim;
    int32_t m_bThinkInCinematics;
    CAITimer m_AlignTimer;
    CAITimer m_ThawTimer;
    int32_t m_bCinematicSeen;
    int32_t m_bThawDone;
    float m_fThawDelayMin;
    float m_fThawDelayMax;
    uint8_t m_bRescan;
    int32_t m_nDamageGrace;
    int32_t m_bNoDifficultyScaling;
    // A player touched the character from above or below (the player's
    // contact handling sets it).
    int32_t m_nPlayerContact;

protected:
    void OnTeleportFacing(const Vector& vForward) override;

private:
    bool LoadAIFields(MessageHandle hRead);
    bool IsOwnOrNone(const CAIState* pState) const;
    void ReadLink(MessageHandle hRead, CILink* pLink);
    bool ReadLinkList(MessageHandle hRead, CILinkList* pList);
    bool SaveTask(MessageHandle hWrite, CAITask* pTask);
    // A present task is made by its type and read; a type the class cannot
    // make or a record of another character clears *pbOk.
    CAITask* LoadTask(MessageHandle hRead, bool* pbOk);
    // The name rule of the commands that take an optional object name:
    // with exactly one argument the target is set by that name first -> 0
    // when it was not found (or, with bNeedTarget, no target results).
    int ScriptNameRule(const CAIScriptCmd& cmd, bool bNeedTarget);
    void OnTouchNotify(ObjHandle hToucher);
    void FreeLinks(CILinkList& list);
    // The summoning message: who summoned, scaled health, group and mood.
    void OnSummoned(ObjHandle hSender, MessageHandle hRead);
    // The player's badge or gun, a mind read, a push and a line to speak.
    void OnPlayerInteract(ObjHandle hSender, MessageHandle hRead);
    void OnMindsEye(ObjHandle hSender);
    void OnPushed(ObjHandle hSender, MessageHandle hRead);
    void OnPlayDialogue(MessageHandle hRead);
    // CActor's handling of a health or Kesmir message -> its amount.
    float AfterActorAlter(ObjHandle hSender, uint32_t msgId, MessageHandle hRead);
    // The sender becomes the killer; a recorded killer marks a hit now.
    void MarkHitBy(ObjHandle hSender);
    // Maximum health (when above 0) and health from the attribute set times
    // the factor.
    void SetScaledHealth(float fFactor);
};

// Calls fn with the words of every statement of a text (split by the
// engine's word splitter; statements too long for it are skipped) until fn
// returns false.
void ForEachAIStatement(const char* sText, const std::function<bool(const CWordList&)>& fn);

// The advance time of a line a character says: "General"/"AutoAdvanceTime"
// of the server attributes while the clients show subtitles, else 0.
float LineAdvanceTime();

// The weapon type of the weapon a character holds, -1 without one.
int32_t HeldWeaponType(const CAIBase* pAI);

// The difficulty factor of the game's level ("Difficulty" / "Level%d" in the
// server attributes; exactly 0 counts as 1.0).
float AIDifficultyFactor();
// The game's difficulty level (0 without a shell).
int32_t AIDifficultyLevel();
// A float value times a factor as a 32-bit integer, truncated, saturating at
// the range's ends; a value that is not a number gives 0.
int32_t AIScaledInt(float fValue, float fFactor);

DECLARE_CLASS_RECORD(CAIBase);
