#pragma once
// The civilians: bystanders who idle, panic and flee when hurt, can be taken
// hostage by a script, and hold their hands up while hostage or fleeing.
// CAICivilian is the family base (placeable, id 0: the level's model and
// skin), CAICivilian_ the abstract base of the nine placeable variants,
// each showing one skin of its model ("SkinVariant" goes into the skin's
// "%d").
#include "Characters/CharacterFrame.h"

// The longest skin file name a civilian keeps.
constexpr uint32_t kCivilianSkinChars = 260;

class CAICivilian : public CAIBase {
public:
    CAICivilian();

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;
    const char* GetIdleAnim() override;
    const char* GetWalkAnim() override;
    CAITask* CreateTask(int32_t nId) override;
    int ExecuteScriptCommand(CAIScriptCmd* pCmd, CAITask* pParkedTask) override;
    int CreateBrain() override;

    int32_t m_bGunStay;
    int32_t m_bGunHostage;
    int32_t m_bHandsUp;
    uint8_t m_nSkinVariant;
    char m_sSkin[kCivilianSkinChars];

private:
    void Precreate(CObjectCreateRecord* pRecord, float fData);
    void SaveCivilian(MessageHandle hWrite);
    void LoadCivilian(MessageHandle hRead);
};
DECLARE_CLASS_RECORD(CAICivilian);

// The civilian of a handle, or null.
CAICivilian* CivilianOf(CAIBase* pAI);

// The skin name of a pattern with the variant's number: the one "%d" of the
// text replaced by the number; a text with no "%d" or with more than one is
// taken as it is, never formatted -> false when the result would be longer
// than nMaxChars (sOut is then left alone).
bool FormatCivilianSkin(const char* sPattern, int nVariant, char* sOut, size_t nOutSize,
                        size_t nMaxChars);

class CAICivilian_ : public CAICivilian {
public:
    CAICivilian_();
};
DECLARE_CLASS_RECORD(CAICivilian_);

DECLARE_AI_VARIANT(CAICivilianManA, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianManB, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianManC, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianManD, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianWomanA, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianWomanB, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianWomanC, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianBoyA, CAICivilian_);
DECLARE_AI_VARIANT(CAICivilianGirlA, CAICivilian_);
