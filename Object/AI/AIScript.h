#pragma once
// The script records of AI characters: a script (CAIScript) is a list of
// commands (CAIScriptCmd) that its character carries out one after another,
// each command waiting for the task it starts. A character keeps a queue of
// scripts (CAIScriptQueue); a newly queued script goes ahead of the one that
// runs, which is parked with its task and resumed afterwards. Both records
// come from the size-class pools.
#include <engine/EngineTypes.h>
#include <mfc/CString.h>

#include <cstddef>
#include <cstdint>

class CAIBase;
class CAITask;

// Command ids (the command keyword map). Id 3 has no keyword.
enum AICommandId : int32_t {
    AICMD_NONE = 0,
    AICMD_PROPERTY = 1,
    AICMD_TARGET = 2,
    AICMD_FOLLOW = 4,
    AICMD_TALK = 5,
    AICMD_PLAYSOUND = 6,
    AICMD_PLAYANIMATION = 7,
    AICMD_PLAYDIALOGUE = 8,
    AICMD_AUTOFACE = 9,
    AICMD_TALKANIM = 10,
    AICMD_FACEDIRECTION = 11,
    AICMD_MOVETO = 12,
    AICMD_IDLE = 13,
    AICMD_CHASE = 14,
    AICMD_FLEE = 15,
    AICMD_ATTACK = 16,
    AICMD_IGNORECIN = 17,
    AICMD_MOODLOCK = 18,
    AICMD_DEATH = 19,
    AICMD_STRICTPATH = 20,
    AICMD_TALENTSBAD = 21,
    AICMD_GUNBAD = 22,
    AICMD_FOLLOWPATH = 23,
    AICMD_PATROLPATH = 24,
    AICMD_PAIN = 25,
    AICMD_NUMSHOTS = 26,
    AICMD_FIREWEAPON = 27,
    AICMD_MELEE = 28,
    AICMD_WARNING = 29,
    AICMD_TAKENHOSTAGE = 30,
    AICMD_CAST = 31,
    AICMD_FACETARGET = 32,
    AICMD_INVULNERABLE = 33,
    AICMD_ALLIANCE = 34,
    AICMD_ALIGNMENT = 35,
    AICMD_RUN = 36,
    AICMD_PUNCHDAMAGE = 37,
    AICMD_MAXHEALTH = 38,
    AICMD_HEALTH = 39,
    AICMD_RUNSPEED = 40,
    AICMD_WALKSPEED = 41,
    AICMD_MOOD = 42,
    AICMD_SIGHTRANGE = 43,
    AICMD_HEARRANGE = 44,
    AICMD_GUNSTAY = 45,
    AICMD_GUNHOSTAGE = 46,
    AICMD_SPOTRESPONSE = 47,
    AICMD_IDLERESPONSE = 48,
    AICMD_DAMAGERESPONSE = 49,
    AICMD_DEATHRESPONSE = 50,
    AICMD_TALKRESPONSE = 51,
    AICMD_CLUEITEMRESPONSE = 52,
    AICMD_BADGERESPONSE = 53,
    AICMD_GUNRESPONSE = 54,
    AICMD_HOLSTERRESPONSE = 55,
    AICMD_NONHOLSTERRESPONSE = 56,
    AICMD_MINDREADRESPONSE = 57,
    AICMD_SPELLRESPONSE = 58,
    AICMD_ALLRESPONSE = 59,
    AICMD_BESUMMONED = 60,
    AICMD_HOLSTERWEAPON = 61,
    AICMD_PULLWEAPON = 62,
    AICMD_TRIGGER = 63,
    AICMD_CHECKFLOOR = 64,
    AICMD_SETWALKANI = 65,
    AICMD_SETIDLEANI = 66,
    AICMD_TELEPORTIN = 67,
    AICMD_TELEPORTOUT = 68,
    AICMD_COUNT = 69
};

// Trigger words (the trigger keyword map).
constexpr int32_t AITRIGGER_SCRIPT = 0;
constexpr int32_t AITRIGGER_HOLD = 1;

// Script flags: the sum of the numbers after SCRIPT.
constexpr int32_t AISCRIPT_CLEAR = 1;  // empty the queue first
constexpr int32_t AISCRIPT_LOOP = 2;   // start again after the last command
constexpr int32_t AISCRIPT_THINK = 4;  // the brain may think while it runs

constexpr int kAIScriptMaxArgs = 5;
constexpr int kAIMaxScripts = 40;
// The fewest bytes a stored script takes.
uint32_t AIScriptMinBytes();

// Pooled memory for the script records.
struct CAIScriptPooled {
    static void* operator new(std::size_t nBytes) noexcept;
    static void operator delete(void* pMemory, std::size_t nBytes) noexcept;
};

class CAIScriptCmd : public CAIScriptPooled {
public:
    CAIScriptCmd();

    // Stored form: word id, dword argument count, the arguments from the last
    // to the first, byte enabled.
    bool Save(MessageHandle hWrite) const;
    // -> false when the record breaks its bounds (more than five arguments,
    // a count beyond the bytes left); the command is then left empty.
    bool Load(MessageHandle hRead);

    int32_t m_nCmd;
    CString m_sArgs[kAIScriptMaxArgs];
    int32_t m_nArgs;
    int32_t m_bEnabled;
    CAIScriptCmd* m_pPrev;  // circular list through the script's sentinel
    CAIScriptCmd* m_pNext;
};

class CAIScript : public CAIScriptPooled {
public:
    CAIScript();
    ~CAIScript();
    CAIScript(const CAIScript&) = delete;
    CAIScript& operator=(const CAIScript&) = delete;

    void SetOwner(CAIBase* pAI) { m_pAI = pAI; }
    // Appends a command with at most five of the words -> the command, or
    // null when no memory is left.
    CAIScriptCmd* AddCommand(int32_t nCmd, const char* const* ppWords, int nWords, int nEnabled);
    // Frees the commands and the parked task; the current command goes back
    // before the first.
    void Clear();

    CAIScriptCmd* Sentinel() { return &m_Cmds; }
    CAIScriptCmd* FirstCmd() const { return m_Cmds.m_pNext == &m_Cmds ? nullptr : m_Cmds.m_pNext; }
    // Steps the current command forward (to the sentinel after the last).
    void Advance() { m_pCurCmd = m_pCurCmd->m_pNext; }
    // Steps it back by one, unless it stands before the first command.
    void StepBack()
    {
        if (m_pCurCmd != &m_Cmds)
            m_pCurCmd = m_pCurCmd->m_pPrev;
    }

    // Stored form: owner object, dword flags, dword count, each command with
    // a byte marking the current one, then the parked task (byte, word type,
    // the task's form).
    bool Save(MessageHandle hWrite) const;
    // Reads into an empty script -> false when the record is refused (counts
    // beyond their bounds, an owner that is not pOwner, a task type the
    // character cannot make, a task record that fails).
    bool Load(MessageHandle hRead, CAIBase* pOwner);

    CAIBase* m_pAI;
    int32_t m_nFlags;
    int32_t m_nCmds;
    CAIScriptCmd m_Cmds;  // the sentinel
    CAIScriptCmd* m_pCurCmd;
    CAITask* m_pTask;  // the parked task, owned
    CAIScript* m_pPrevScript;
    CAIScript* m_pNextScript;
    uint8_t m_bStarted;
};

// A character's queue of scripts, first to last.
struct CAIScriptQueue {
    CAIScript* m_pFirst = nullptr;
    CAIScript* m_pLast = nullptr;

    bool IsEmpty() const { return m_pFirst == nullptr; }
    void AddTail(CAIScript* pScript);
    // Links the script before pBefore (at the end when pBefore is null).
    void InsertBefore(CAIScript* pScript, CAIScript* pBefore);
    void Unlink(CAIScript* pScript);
    // Whether the script is in this queue.
    bool Contains(const CAIScript* pScript) const;
};
