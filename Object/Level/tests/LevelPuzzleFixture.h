#pragma once
// The world of the puzzle and info-object tests: the single-player shell
// with a floor and a start point, brushes for the world-model objects, the
// puzzle, info, keypad, camera and laser classes, the real talent instance,
// and receivers that log the trigger texts they get ("R1", "R2", ... are
// TestReceiver objects of tests/TriggerTestWorld.h).
#include "Level/FloorTile.h"
#include "Level/InfoWorldModel.h"
#include "Level/Keypad.h"
#include "Level/LaserTrigger.h"
#include "Level/PsiTargetManager.h"
#include "Level/Reflector.h"
#include "Level/ReflectorMgr.h"
#include "Level/SecurityCamera.h"
#include "Protocol/MessageIds.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellInst.h"
#include "tests/ShellTestWorld.h"
#include "tests/TriggerTestWorld.h"
#include "tests/WorldObjectHelpers.h"

#include <memory>
#include <string>
#include <vector>

namespace level_puzzle_test {

// A floor, a start point and the brushes of the world-model objects.
inline const char kPuzzleWorld[] = "bounds -2000 -200 -2000 2000 1000 2000\n"
                                   "box -2000 -10 -2000 2000 0 2000\n"
                                   "brush Info1 100 0 -10 120 40 10\n"
                                   "brush Keypad1 -120 0 -10 -100 40 10\n"
                                   "object GameStartPoint\nName Start\nPos 0 40 0\nend\n";

class LevelPuzzleWorld : public engine_test::WorldObjectHelpers<shell_test::ShellWorld> {
protected:
    void SetUp() override
    {
        ShellWorld::SetUp();
        trigger_test::Log().clear();
        std::vector<ClassRecord*> records = {&CLASS_RECORD(CInfoWorldModel),
                                             &CLASS_RECORD(CKeypad),
                                             &CLASS_RECORD(CFloorTile),
                                             &CLASS_RECORD(CFloorTileMgr),
                                             &CLASS_RECORD(CFloorTileSprite),
                                             &CLASS_RECORD(CPsiTarget),
                                             &CLASS_RECORD(CPsiTargetManager),
                                             &CLASS_RECORD(CReflector),
                                             &CLASS_RECORD(CReflectorLightBeam),
                                             &CLASS_RECORD(CReflectorMgr),
                                             &CLASS_RECORD(CReflectorTrigger),
                                             &CLASS_RECORD(CSecurityCamera),
                                             &CLASS_RECORD(CSecurityCameraLight),
                                             &CLASS_RECORD(CLaserTrigger),
                                             &CLASS_RECORD(CSpellInst),
                                             &m_Receivers.m_Receiver,
                                             &m_Receivers.m_Derived,
                                             &m_Receivers.m_Other};
        for (ClassRecord* p : ExtraClasses())
            records.push_back(p);
        RegisterTestClasses(records);
        ASSERT_NE(CreateShell(0), nullptr);
        ASSERT_EQ(m_Engine.LoadWorldText("puzzletest", WorldText()), 0u);
        ASSERT_EQ(m_Engine.StartLevel(), 0u);
        m_Engine.SetFrameTime(0.05f);
    }
    virtual const char* WorldText() const { return kPuzzleWorld; }
    virtual std::vector<ClassRecord*> ExtraClasses() { return {}; }

    // A client's player in the world (not yet placed).
    CPlayer* EnterPlayer(ClientHandle* pClient = nullptr)
    {
        const ClientHandle h = m_Engine.AddClient();
        if (pClient)
            *pClient = h;
        BaseClass* p = m_Engine.ClientEnterWorld(h);
        return p ? CPlayer::FromHandle(p->m_hObject) : nullptr;
    }
    // A placed player at the position.
    CPlayer* PlayerAt(Vector vPos, ClientHandle* pClient = nullptr)
    {
        CPlayer* p = EnterPlayer(pClient);
        if (p) {
            p->PlaceAtStart();
            m_Engine.PlaceObject(p->m_hObject, vPos);
        }
        return p;
    }

    // A trigger text from the sender (0: the target itself).
    void Text(ObjHandle hSender, ObjHandle hTarget, const char* sText)
    {
        if (const MessageHandle h =
                m_Engine.BeginObjectMessage(hSender ? hSender : hTarget, hTarget, OBJMSG_TRIGGER)) {
            m_Engine.WriteString(h, sText);
            m_Engine.FinishMessage(h);
        }
    }
    void Text(ObjHandle hTarget, const char* sText) { Text(0, hTarget, sText); }
    // A message without payload, or with one string or float.
    void Message(ObjHandle hSender, ObjHandle hTarget, uint32_t nId)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId))
            m_Engine.FinishMessage(h);
    }
    void MessageString(ObjHandle hSender, ObjHandle hTarget, uint32_t nId, const char* s)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId)) {
            m_Engine.WriteString(h, s);
            m_Engine.FinishMessage(h);
        }
    }
    void MessageFloat(ObjHandle hSender, ObjHandle hTarget, uint32_t nId, float f)
    {
        if (const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTarget, nId)) {
            m_Engine.WriteFloat(h, f);
            m_Engine.FinishMessage(h);
        }
    }

    // A talent instance cast by the caster (caster and owner linked), of a
    // totem and with a definition of the spell bits when given.
    CSpellInst* SpellOf(ObjHandle hCaster, int32_t nTotem = TOTEM_FIRE, uint32_t dwBits = 0,
                        Vector vPos = {500.0f, 300.0f, 500.0f})
    {
        CObjectCreateRecord rec;
        ClearCreateRecord(&rec);
        rec.m_vPos = vPos;
        BaseClass* p = SpawnFrom("CSpellInst", &rec);
        CSpellInst* pInst = p ? CSpellInst::FromHandle(p->m_hObject) : nullptr;
        if (!pInst)
            return nullptr;
        if (hCaster) {
            pInst->m_hCaster.Link(pInst->m_hObject, hCaster);
            pInst->m_hOwner.Link(pInst->m_hObject, hCaster);
        }
        pInst->m_nTotem = nTotem;
        if (dwBits) {
            m_Defs.push_back(std::make_unique<CSpellDef>());
            m_Defs.back()->m_dwSpellBits = dwBits;
            pInst->m_pSpellDef = m_Defs.back().get();
        }
        return pInst;
    }

    // "Target:Text" of every trigger text the receivers got, in order.
    static std::vector<std::string> Received()
    {
        std::vector<std::string> out;
        for (const trigger_test::Received& r : trigger_test::Log())
            out.push_back(std::string(g_pEngine->GetNameOf(r.hTarget)) + ":" + r.sText);
        return out;
    }
    static void ClearReceived() { trigger_test::Log().clear(); }

    // Client messages of the id sent to the client (0: all clients).
    size_t CountSent(uint32_t nId, ClientHandle hClient) const
    {
        size_t n = 0;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == nId && c.m_hClient == hClient)
                ++n;
        return n;
    }

    // Whether the clients' consoles were sent the text.
    bool ConsoleTextSent(const std::string& sText) const
    {
        for (const auto& c : Sent(SMSG_CONSOLE_TEXT))
            if (StringOf(c.m_Data) == sText)
                return true;
        return false;
    }

    Vector PosOf(ObjHandle h)
    {
        Vector v{};
        m_Engine.GetPosition(h, &v);
        return v;
    }

    trigger_test::TestClasses m_Receivers;
    std::vector<std::unique_ptr<CSpellDef>> m_Defs;
};

}  // namespace level_puzzle_test
