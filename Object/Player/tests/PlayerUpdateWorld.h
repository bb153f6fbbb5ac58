#pragma once
// The player's tests on a flat world: a shell, a floor with one start point
// and a test client joined to READY; input records, message counts and
// positions.
#include "Level/IdleObject.h"
#include "Player/Player.h"
#include "Shell/Connection.h"
#include "Shell/GameClient.h"
#include "tests/ShellTestWorld.h"
#include "tests/SpellTextHelpers.h"

#include <TestClient.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

using testclient::TestClient;

const char kFloor[] = "bounds -3000 -100 -3000 3000 2000 3000\n"
                      "box -3000 -10 -3000 3000 0 3000\n"
                      "object GameStartPoint\nName A\nPos 0 40 0\nend\n";

// The idle figure with the object messages it receives logged.
class LoggingFigure : public CIdleObject {
public:
    uint32_t OnObjectMessage(ObjHandle hSender, uint32_t msgId, MessageHandle hRead) override
    {
        LogObjectMessage(m_hObject, hSender, msgId, hRead);
        return CIdleObject::OnObjectMessage(hSender, msgId, hRead);
    }
};

class PlayerUpdateTest : public ShellWorld {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        std::filesystem::create_directories(DeployDir() / "run" / "Talents");
        WriteFile(DeployDir() / "run" / "Talents" / "TALENTDEFS.ENC",
                  Encipher(spelltest::InPhase("PHASE_LENGTH 1.5\n", "MainBolt"), kTestKey));
        m_Engine.SetDiskFolder((DeployDir() / "run").string());
        WriteText(DeployDir() / "run" / "floor.dat", kFloor);
    }
    // A single-player (or multiplayer) world with a client at READY.
    CPlayer* Ready(int32_t nGameType = 0)
    {
        if (!Connect(nGameType))
            return nullptr;
        Run(10);
        return Player();
    }
    // The world and a connected client whose join has not run a frame yet.
    bool Connect(int32_t nGameType = 0)
    {
        if (!CreateShell(nGameType))
            return false;
        if (m_Engine.LoadWorldText("floor", kFloor) != 0 || m_Engine.StartLevel() != 0)
            return false;
        m_pShell->m_sWorldName = "floor";
        // A connected client enters every world the engine runs.
        m_hClient = m_Engine.ConnectClient();
        m_pClient = std::make_unique<TestClient>(m_Engine, m_hClient);
        m_pClient->m_Known = m_JoinTalents;
        m_pClient->m_Setup = m_JoinTalents;
        m_pClient->m_nDeckCount = static_cast<uint16_t>(m_JoinTalents.size());
        return true;
    }
    void Run(int nFrames)
    {
        auto exchange = [&] {
            do {
                if (m_pClient)
                    m_pClient->Pump();
            } while (m_Engine.ReceiveClientMessages() > 0);
        };
        for (int i = 0; i < nFrames; ++i) {
            exchange();
            m_Engine.RunFrame();
        }
        exchange();
    }
    CPlayer* Player() const
    {
        BaseClass* p = m_Engine.GetClientPlayer(m_hClient);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }
    void Send(uint8_t nId, const std::vector<uint8_t>& data)
    {
        m_Engine.SendFromClient(m_hClient, nId, data.data(), static_cast<uint32_t>(data.size()));
    }
    // CMSG_SAVE_GAME from the client: the file name, an empty title, dword 0.
    void SaveAs(const char* sName)
    {
        std::vector<uint8_t> msg{static_cast<uint8_t>(std::strlen(sName)), 0};
        msg.insert(msg.end(), sName, sName + std::strlen(sName));
        msg.insert(msg.end(), {0, 0, 0, 0, 0, 0});
        Send(CMSG_SAVE_GAME, msg);
    }
    // CMSG_LOAD_GAME from the client, then three frames.
    void LoadFrom(const char* sName)
    {
        std::vector<uint8_t> msg{static_cast<uint8_t>(std::strlen(sName)), 0};
        msg.insert(msg.end(), sName, sName + std::strlen(sName));
        Send(CMSG_LOAD_GAME, msg);
        Run(3);
    }
    // CMSG_PLAYER_UPDATE: word time, flags, [yaw], [position], [frame].
    static std::vector<uint8_t> Input(uint16_t nTime, uint8_t nFlags, uint8_t nYaw = 0,
                                      Vector vPos = {}, uint32_t nFrame = 0)
    {
        std::vector<uint8_t> d = {static_cast<uint8_t>(nTime), static_cast<uint8_t>(nTime >> 8),
                                  nFlags};
        if (nFlags & INPUT_DIRECTION)
            d.push_back(nYaw);
        auto put = [&](const void* p, size_t n) {
            d.insert(d.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        };
        if (nFlags & INPUT_POSITION)
            put(&vPos, 12);
        if (nFlags & INPUT_FRAME)
            put(&nFrame, 4);
        return d;
    }
    size_t Count(uint8_t nId) const
    {
        size_t n = 0;
        for (const auto& c : m_Engine.ClientMessages())
            n += c.m_nId == nId && (c.m_hClient == m_hClient || c.m_hClient == 0);
        return n;
    }
    Vector PositionOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }
    // Client input that walks (runs) along +z for the frames.
    void Walk(int nFrames)
    {
        for (int i = 0; i < nFrames; ++i) {
            SendWalk();
            Run(1);
        }
    }
    // One walking (running) record of 0.05 s along +z (yaw byte 128), or one
    // stop record, stamped with the shell's frame.
    void SendWalk()
    {
        Send(CMSG_PLAYER_UPDATE, Input(16136, INPUT_MOVE | INPUT_DIRECTION | INPUT_RUN | INPUT_FRAME,
                                       128, {}, static_cast<uint32_t>(m_pShell->GetFrame())));
    }
    void SendStop()
    {
        Send(CMSG_PLAYER_UPDATE,
             Input(16136, INPUT_STOP | INPUT_FRAME, 0, {}, static_cast<uint32_t>(m_pShell->GetFrame())));
    }

    // Runs frames until the condition holds -> whether it did.
    template <class F>
    bool RunUntil(F cond, int nLimit = 400)
    {
        for (int i = 0; i < nLimit; ++i) {
            if (cond())
                return true;
            Run(1);
        }
        return cond();
    }
    // The player's current state type, 0 without one.
    int CurrentType() const
    {
        const CPlayer* p = Player();
        return p && p->GetCurrentState() ? p->GetCurrentState()->GetType() : 0;
    }
    // Every live object of the class.
    size_t Live(const char* sClass)
    {
        size_t n = 0;
        const ClassHandle hClass = m_Engine.FindClass(sClass);
        for (ObjHandle h = m_Engine.NextActiveObject(0); h; h = m_Engine.NextActiveObject(h))
            n += m_Engine.GetClassOf(h) == hClass;
        for (ObjHandle h = m_Engine.NextInactiveObject(0); h; h = m_Engine.NextInactiveObject(h))
            n += m_Engine.GetClassOf(h) == hClass;
        return n;
    }
    // A world-model object at the position.
    BaseClass* SpawnWorldModel(const Vector& vPos)
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_nObjectType = OBJTYPE_WORLDMODEL;
        rec.m_vPos = vPos;
        return SpawnFrom("BaseClass", &rec);
    }

    // The level's figure "Dummy1".
    CIdleObject* Figure() { return CIdleObject::FromHandle(FirstNamed("Dummy1")); }
    // The class record that makes the level's idle figures logging ones.
    ClassRecord* LoggingFigureClass()
    {
        FillClassRecord(&m_FigureClass, "CIdleObject", &CLASS_RECORD(CActor), 0,
                        &engine_test::CreateInPlace<LoggingFigure>, &engine_test::DestroyInPlace,
                        nullptr, nullptr, CLASS_RECORD(CIdleObject).m_pProperties - 1,
                        CLASS_RECORD(CIdleObject).m_nProperties + 1, sizeof(LoggingFigure));
        return &m_FigureClass;
    }

    ClientHandle m_hClient = 0;
    std::unique_ptr<TestClient> m_pClient;
    // The talents the client of Ready holds and sets up at the join.
    std::vector<std::string> m_JoinTalents;
    ClassRecord m_FigureClass{};
};

}  // namespace shell_test
