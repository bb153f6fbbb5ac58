#pragma once
// CAIGolgothamBrain: the Golgotham's fight as a sequence of totem phases. The
// six totems of the arena come in a random order fixed at the start. In each
// phase the Golgotham summons a wave of creatures from that totem's summon
// groups and fights with the totem's talents; once the wave is dead the
// totem's shield drops for 30 seconds. A brain hit the brain survives raises
// the shield and brings a new wave; the brain's destruction ends the phase
// until the level says "CONTINUE". With a "SummonTrigger" the level makes the
// waves itself and reports them dead with "CreaturesKilled".
#include "AI/AIUtilities.h"
#include "Characters/AIGolgotham.h"
#include "Characters/BossFrame.h"
#include "Characters/CharacterFrame.h"

#include <mfc/CString.h>

#include <list>
#include <vector>

enum GolgothamBrainState : int32_t {
    GS_SHIELDDELAY = 29,
    GS_SUMMON = 30,
    GS_TRIGGERWAIT = 31,
    GS_FIGHT = 33,
    GS_TOTEMDONE = 36,
};

// How long a totem's shield stays down once its wave is dead.
constexpr float kTotemShieldDownSeconds = 30.0f;
// A wave is created while fewer of its creatures live.
constexpr int kGolgothamMaxLiveCreatures = 3;

class CAIGolgothamBrain : public CAIBossBrain {
    DECLARE_STATE_MAP(CAIGolgothamBrain, CAIBrain)

public:
    static constexpr int32_t kStateAfterOwn = GS_TOTEMDONE + 1;

    using Group = std::vector<CString>;

    CAIGolgothamBrain();

    void Update() override;
    int Start(CAIBase* pAI, const void* pParams) override;
    int BeginMoodAggressive() override;
    int ReactMoodAggressive() override;
    bool Save(MessageHandle hWrite, uint32_t dwFlags) override;
    bool Load(MessageHandle hRead, uint32_t dwFlags) override;
    // Absorbs every blow but the Golgotham's own.
    int FilterDamage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override;

    void BuildSummonGroups();
    // The next totem of the phase order (the current one once the order is
    // used up) with a fresh queue -> the current totem.
    int32_t NextTotem();
    int UseSummonTrigger(const char* sName);
    int BeginSummon();
    int BeginFight();
    void OnCreaturesKilled();
    void Continue();
    void BeginTotemDone();
    void SetCurrentTotemShield(bool bOn);

    void UpdateShieldDelay();
    void UpdateSummon();
    void UpdateFight();

    // The totem's name in the attribute keys ("None" for no totem).
    static const char* TotemName(int32_t nTotem);

    CAIGolgotham* m_pGolgotham;
    uint8_t m_bGroupsPending;
    uint8_t m_bDamaged;
    CAITimer m_StateTimer;
    CAITimer m_SpawnTimer;
    int32_t m_nCurrentTotem;
    CAITaskRef m_Task;
    CAITimer m_ShieldDownTimer;
    std::list<int32_t> m_PhaseOrder;
    std::vector<Group> m_SummonGroups[kTotemCount];
    std::list<CString> m_SummonQueue;

private:
    // Empties the queue and fills it from a random group of the current totem
    // (none when the totem has no group).
    void FillQueue();
};
CHECK_CHARACTER_BRAIN(CAIGolgothamBrain, kBossBrainSizeClass);
