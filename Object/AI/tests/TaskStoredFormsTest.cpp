// The stored forms of the action and attack tasks: each block saved, loaded
// and saved again gives the same bytes; every shorter record loads without
// reading past its end; the blocks are seeds of the saved-record fuzz
// target (written when KESMIR_WRITE_MOVEMENT_RECORD_SEEDS names a folder).
#include "AI/tests/SeedFiles.h"
#include "tests/MessageBytes.h"
#include "AI/tests/CombatTestWorld.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace aitest {
namespace {

struct TaskKind {
    const char* sName;
    uint8_t nFuzzReader;  // the reader number of the fuzz target
    std::function<CAITask*()> make;
};

std::vector<uint8_t> BytesOf(engine::Engine& eng, MessageHandle h) { return MessageBytes(eng, h); }

TEST_F(CombatTest, TaskBlocksRoundTripAndCutRecordsLoadSafely)
{
    TestAI* pAI = ReadyFighter("Attributes Fighter;Weapon 1");
    ASSERT_NE(pAI, nullptr);
    pAI->SetTarget(Player()->m_hObject, 0);
    const TaskKind kinds[] = {
        {"fire_weapon", 8, [] { return new CAITaskFireWeapon(); }},
        {"cast", 9, [] { return new CAITaskCast(); }},
        {"play_animation", 10, [] { return new CAITaskPlayAnimation(); }},
        {"play_dialogue", 11, [] { return new CAITaskPlayDialogue(); }},
        {"dead", 12, [] { return new CAITaskDead(); }},
        {"be_summoned", 13, [] { return new CAITaskBeSummoned(); }},
        {"warning", 14, [] { return new CAITaskWarning(); }},
        {"taken_hostage", 15, [] { return new CAITaskTakenHostage(); }},
    };
    // Tasks in a state worth storing.
    std::vector<std::unique_ptr<CAITask>> started;
    const uint8_t nShots = 3;
    const AITaskCastParams cast{"MainBolt", Player()->m_hObject, Vector{1.0f, 2.0f, 3.0f}, 0};
    const AITaskPlayAnimationParams anim{"Talk", 1};
    const AITaskPlayDialogueParams dialogue{4321, 1, "Talk", 1};
    const char* sFx = "Glow";
    const int32_t bRun = 1;
    const void* params[] = {&nShots, &cast, &anim, &dialogue, nullptr, &sFx, nullptr, &bRun};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(kinds[i].sName);
        std::unique_ptr<CAITask> pTask(kinds[i].make());
        ASSERT_EQ(pTask->Start(pAI, params[i]), 1);
        pTask->m_bSucceeded = 1;
        MessageHandle h = NewMessage(4096);
        ASSERT_TRUE(pTask->Save(h, 0));
        const std::vector<uint8_t> saved = BytesOf(m_Engine, h);
        m_Engine.ReleaseMessage(h);

        std::unique_ptr<CAITask> pLoaded(kinds[i].make());
        h = NewMessage(4096);
        m_Engine.WriteData(h, saved.data(), static_cast<uint32_t>(saved.size()));
        m_Engine.ResetReadPos(h);
        ASSERT_TRUE(pLoaded->Load(h, 0));
        EXPECT_EQ(m_Engine.GetMessageBytesLeft(h), 0u);
        m_Engine.ReleaseMessage(h);
        h = NewMessage(4096);
        ASSERT_TRUE(pLoaded->Save(h, 0));
        std::vector<uint8_t> again = BytesOf(m_Engine, h);
        m_Engine.ReleaseMessage(h);
        // Timers store their elapsed time: the same frame gives the same bytes.
        EXPECT_EQ(again, saved);

        for (size_t n = 0; n < saved.size(); ++n) {
            std::unique_ptr<CAITask> pCut(kinds[i].make());
            h = NewMessage(4096);
            m_Engine.WriteData(h, saved.data(), static_cast<uint32_t>(n));
            m_Engine.ResetReadPos(h);
            pCut->Load(h, 0);
            m_Engine.ReleaseMessage(h);
            pCut->End();
        }
        std::vector<uint8_t> seed{kinds[i].nFuzzReader};
        seed.insert(seed.end(), saved.begin(), saved.end());
        seeds.emplace_back(kinds[i].sName, seed);
        pLoaded->End();
        pTask->End();
    }

    WriteSeedFiles("KESMIR_WRITE_MOVEMENT_RECORD_SEEDS", seeds);
}

}  // namespace
}  // namespace aitest
