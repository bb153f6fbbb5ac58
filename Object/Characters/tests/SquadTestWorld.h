#pragma once
// The tests of the SWAT squad, rednecks, voodoo men and the djinn: the
// character families' world with these classes registered, their models,
// the sound sets of the SWAT lines and attribute sections of their own.
#include "Characters/AIDjinn.h"
#include "Characters/AIDjinnBrain.h"
#include "Characters/AIRedNeck.h"
#include "Characters/AIRedNeckBrain.h"
#include "Characters/AISwat.h"
#include "Characters/AISwatBrain.h"
#include "Characters/AIVoodoo.h"
#include "Characters/AIVoodooBrain.h"
#include "Characters/tests/CharacterTestWorld.h"

#include <string>
#include <vector>

namespace chartest {

// Every set the classes name inherits "Human"; "Orbit" is a djinn's with a
// wide, slow orbit; the SWAT model's sets say the members' lines.
inline const char kSquadButes[] =
    "[AISwat]\nParent = \"Human\"\n[AISwatGuy]\nParent = \"Human\"\n"
    "[AISwatGrenadier]\nParent = \"Human\"\n"
    "[AISwatGuyA]\nParent = \"Human\"\n[AISwatGuyB]\nParent = \"Human\"\n"
    "[AISwatGuyC]\nParent = \"Human\"\n[AISwatGuyD]\nParent = \"Human\"\n"
    "[AISwatGrenadierA]\nParent = \"Human\"\n[AISwatGrenadierB]\nParent = \"Human\"\n"
    "[AISwatGrenadierC]\nParent = \"Human\"\n"
    "[AIRedNeckADefault]\nParent = \"Human\"\n[AIRedNeckDefault]\nParent = \"Human\"\n"
    "[AIVoodoo]\nParent = \"Human\"\n[AIVoodooAssassin]\nParent = \"Human\"\n"
    "[AIVoodooThug]\nParent = \"Human\"\n"
    "[AIDjinnA]\nParent = \"Human\"\n"
    "[Orbit]\nParent = \"Human\"\nRadius = 200.0f\nAngVel = 0.25f\nAttackChance = 1.0f\n"
    "NextAttackTime = 3.0f\n"
    "[manswat_1]\ntalentwarning = \"sounds\\swat\\warn.wav\"\n"
    "talentfail = \"sounds\\swat\\fail.wav\"\ngunfail = \"sounds\\swat\\gun.wav\"\n"
    "[swatgrenadier_1]\ntalentwarning = \"sounds\\swat\\gwarn.wav\"\n"
    "talentfail = \"sounds\\swat\\gfail.wav\"\ngunfail = \"sounds\\swat\\ggun.wav\"\n";

// The classes of these families, bases first.
inline std::vector<ClassRecord*> SquadClasses()
{
    return {&CLASS_RECORD(CAIDjinn),          &CLASS_RECORD(CAIDjinnA),
            &CLASS_RECORD(CAISwat),           &CLASS_RECORD(CAISwatGuy),
            &CLASS_RECORD(CAISwatGrenadier),  &CLASS_RECORD(CAISwatGuyA),
            &CLASS_RECORD(CAISwatGuyB),       &CLASS_RECORD(CAISwatGuyC),
            &CLASS_RECORD(CAISwatGuyD),       &CLASS_RECORD(CAISwatGrenadierA),
            &CLASS_RECORD(CAISwatGrenadierB), &CLASS_RECORD(CAISwatGrenadierC),
            &CLASS_RECORD(CAIRedNeck),        &CLASS_RECORD(CAIRedNeckA),
            &CLASS_RECORD(CAIRedNeckB),       &CLASS_RECORD(CAIVoodoo),
            &CLASS_RECORD(CAIVoodooAssassin), &CLASS_RECORD(CAIVoodooThug)};
}

class SquadWorld : public CharacterWorld {
protected:
    void SetUp() override
    {
        CharacterWorld::SetUp();
        WriteFile(DeployDir() / "AIButes.enc",
                  Encipher(std::string(kTestAIButes) + kBrainButes + kCharacterButes + kSquadButes,
                           kTestKey));
        const auto run = DeployDir() / "run";
        std::filesystem::create_directories(run / "models" / "spelleffects");
        WriteText(run / "models" / "characters" / "manswat_1.abc", kPersonModel);
        WriteText(run / "models" / "spelleffects" / "djinn_1.abc", kPersonModel);
        RegisterTestClasses(SquadClasses());
        CAISwat::ClearWarnedTalent();
    }
    void TearDown() override
    {
        CAISwat::ClearWarnedTalent();
        CharacterWorld::TearDown();
    }

    // The client messages of the id sent so far.
    int ClientMessagesOf(uint32_t nId) const
    {
        int n = 0;
        for (const auto& m : m_Engine.ClientMessages())
            n += m.m_nId == nId ? 1 : 0;
        return n;
    }
};

}  // namespace chartest
