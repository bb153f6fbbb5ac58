// The player's two message tables on the in-process engine with the real
// shell and a joined client: every client message id and every object
// message id the player handles, as tables of cases in single player and in
// multiplayer, with what each changes and what goes to the client; the
// client ids that act only for the player's own object; and the talents a
// client brings back to the handshake after a load.
#include "Framework/ObjectMsgs.h"
#include "Framework/TriggerMsgs.h"
#include "Level/DialogueWindow.h"
#include "Player/Player.h"
#include "Shell/GameClient.h"
#include "Player/tests/PlayerUpdateWorld.h"

#include <TestClient.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using Fill = std::function<void(MessageHandle)>;
using Check = std::function<bool(CPlayer*)>;

// One message to the player: how the player stands before it, the id and
// payload, the reply the client must get (0: neither a refusal nor a hand
// state) and what must hold after.
struct Case {
    const char* sName;
    std::function<void(CPlayer*)> prepare;
    uint32_t nId;
    Fill fill;
    uint8_t nReply;
    Check check;
};

class PlayerMessagesTest : public PlayerUpdateTest {
protected:
    CPlayer* ReadyWithTarget(int32_t nGameType)
    {
        CPlayer* p = Ready(nGameType);
        if (!p)
            return nullptr;
        CObjectCreateRecord rec = VisibleRecord("Other", Vector{100.0f, 40.0f, 0.0f});
        BaseClass* pOther = SpawnFrom("CActor", &rec);
        m_hOther = pOther ? pOther->m_hObject : 0;
        return p;
    }
    // The player as a fresh client sees it: idle, unlocked, with phone,
    // badge and gun, nothing in hand, no delays.
    static void Reset(CPlayer* p)
    {
        // A lock drops the queued input.
        p->Resynchronise();
        p->ClearStates();
        p->m_bStateLock = 0;
        while (p->m_nLockCount > 0)
            p->UnlockControls();
        p->m_nClientFreezes = 0;
        g_nFreezeCount = 0;
        p->m_nSelectedItem = ITEM_NONE;
        p->m_ActionDelay.m_fDuration = 0.0f;
        p->m_CastDelay.m_fDuration = 0.0f;
        p->m_PushTimer.m_fDuration = 0.0f;
        p->m_nResumeFrame = 0;
        p->m_bSwappedOut = 0;
        p->m_bGodMode = 0;
        p->m_Damage.SetInvulnerable(false);
        p->m_Damage.SetDead(false);
        for (uint32_t n : {PLAYERSTATUS_INSANE, PLAYERSTATUS_DEAD, PLAYERSTATUS_PHONECALL})
            p->ClearStatus(n);
        for (uint32_t n : {PLAYERSTATUS_HASPHONE, PLAYERSTATUS_HASBADGE, PLAYERSTATUS_HASGUN})
            p->SetStatus(n);
        if (g_pDialogueWindow)
            g_pDialogueWindow->m_nOpenId = 0;
    }
    void ToPlayer(uint8_t nId, const Fill& fill)
    {
        const MessageHandle h = NewMessage();
        if (fill)
            fill(h);
        m_Engine.SendFromClient(m_hClient, nId, h);
        m_Engine.ReleaseMessage(h);
    }
    uint32_t FromObject(ObjHandle hSender, ObjHandle hTo, uint32_t nId, const Fill& fill)
    {
        const MessageHandle h = m_Engine.BeginObjectMessage(hSender, hTo, nId);
        if (fill)
            fill(h);
        return m_Engine.FinishMessage(h);
    }
    int CurrentType()
    {
        const CPlayerState* s = Player() ? Player()->GetCurrentState() : nullptr;
        return s ? s->GetType() : 0;
    }
    // Runs every case on its own reset player; client ids (below 256) come
    // from the client, object ids from the other actor.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sName);
            CPlayer* p = Player();
            ASSERT_NE(p, nullptr);
            Reset(p);
            if (c.prepare)
                c.prepare(p);
            m_Engine.ClearCaptures();
            if (c.nId < 256)
                ToPlayer(static_cast<uint8_t>(c.nId), c.fill);
            else
                FromObject(m_hOther, p->m_hObject, c.nId, c.fill);
            p = Player();
            ASSERT_NE(p, nullptr);
            for (uint8_t nReply : {SMSG_ACTION_REFUSED, SMSG_HAND_STATE})
                EXPECT_EQ(Count(nReply) > 0, c.nReply == nReply) << int(nReply);
            if (c.check) {
                EXPECT_TRUE(c.check(p))
                    << "state " << CurrentType() << " lock " << int(p->m_bStateLock) << " item "
                    << int(p->m_nSelectedItem);
            }
        }
    }
    // The last client message of an id, or null.
    const engine::CapturedMessage* Last(uint32_t nId) const
    {
        const engine::CapturedMessage* pLast = nullptr;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == nId)
                pLast = &c;
        return pLast;
    }

    // Payload writers.
    Fill Action(uint8_t nAction, const char* sKey, ObjHandle hTarget, Vector v = {})
    {
        return [=, this](MessageHandle h) {
            m_Engine.WriteByte(h, nAction);
            m_Engine.WriteString(h, sKey);
            m_Engine.WriteObject(h, hTarget);
            m_Engine.WriteVector(h, v);
        };
    }
    Fill Byte(uint8_t n)
    {
        return [=, this](MessageHandle h) { m_Engine.WriteByte(h, n); };
    }
    Fill Float(float f)
    {
        return [=, this](MessageHandle h) { m_Engine.WriteFloat(h, f); };
    }
    Fill Debug(uint32_t nCommand, uint32_t nValue)
    {
        return [=, this](MessageHandle h) {
            m_Engine.WriteDWord(h, nCommand);
            m_Engine.WriteDWord(h, nValue);
        };
    }
    Fill Strings(std::vector<std::string> names, bool bCount)
    {
        return [=, this](MessageHandle h) {
            if (bCount)
                m_Engine.WriteByte(h, static_cast<uint8_t>(names.size()));
            for (const std::string& s : names)
                m_Engine.WriteString(h, s.c_str());
        };
    }
    Fill Pickup(uint8_t nKind, const char* sKey = nullptr, uint32_t nShow = 0)
    {
        return [=, this](MessageHandle h) {
            m_Engine.WriteByte(h, nKind);
            if (sKey) {
                m_Engine.WriteString(h, sKey);
                m_Engine.WriteDWord(h, nShow);
            }
        };
    }
    // The state queued at the head and the state lock; a state whose class
    // the factory does not make yet queues nothing, and only the lock shows.
    static Check StateIs(int nType, bool bLock)
    {
        return [=](CPlayer* p) {
            CPlayerState* pMade = CreatePlayerState(nType);
            const bool bMade = pMade != nullptr;
            delete pMade;
            return (!bMade || CurrentIs(p, nType)) && (p->m_bStateLock != 0) == bLock;
        };
    }
    static bool CurrentIs(CPlayer* p, int nType)
    {
        const CPlayerState* s = p->GetCurrentState();
        return s && s->GetType() == nType;
    }
    static Check Idle()
    {
        return [](CPlayer* p) {
            const CPlayerState* s = p->GetCurrentState();
            return (!s || s->GetType() == PLAYERSTATE_IDLE) && !p->m_bStateLock;
        };
    }

    ObjHandle m_hOther = 0;
};

// The single-player busy test: a phone call, a dialogue open in the level's
// window, or a running action delay refuses actions and hand items.
std::vector<std::function<void(CPlayer*)>> BusyWays()
{
    return {[](CPlayer* p) { p->SetStatus(PLAYERSTATUS_PHONECALL); },
            [](CPlayer*) {
                if (g_pDialogueWindow)
                    g_pDialogueWindow->m_nOpenId = 7;
            },
            [](CPlayer* p) { p->m_ActionDelay.Start(0.5f); }};
}

TEST_F(PlayerMessagesTest, ClientMessagesInSinglePlayer)
{
    CPlayer* p = ReadyWithTarget(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(m_hOther, 0u);
    ASSERT_NE(g_pDialogueWindow, nullptr);
    const ObjHandle hOther = m_hOther, hSelf = p->m_hObject;
    float fMaxKesmir = 0.0f;
    // The switch answers the server's own SMSG_PLAY_AS_BOBBY.
    auto switchAsked = [](CPlayer* q) { q->m_bSwitchPending = 1; };
    auto gunDrawn = [](CPlayer* q) { q->m_nSelectedItem = ITEM_GUN; };
    auto selected = [](uint8_t n) { return [=](CPlayer* q) { return q->m_nSelectedItem == n; }; };
    auto handState = [this](uint8_t n) {
        return [=, this](CPlayer*) {
            const auto* m = Last(SMSG_HAND_STATE);
            return m && m->m_Data.size() == 1 && m->m_Data[0] == n;
        };
    };
    std::vector<Case> cases = {
        {"talk to an actor", nullptr, CMSG_PLAYER_ACTION, Action(1, "", hOther), 0,
         [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.5f; }},
        {"talk to itself", nullptr, CMSG_PLAYER_ACTION, Action(1, "", hSelf), 0,
         [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"talk with the gun drawn", gunDrawn, CMSG_PLAYER_ACTION, Action(1, "", hOther), 0,
         [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"talk to nothing", nullptr, CMSG_PLAYER_ACTION, Action(1, "", 0), 0,
         [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"fire with the gun drawn", gunDrawn, CMSG_PLAYER_ACTION, Action(4, "", hOther), 0,
         StateIs(PLAYERSTATE_GUNFIRE, true)},
        {"fire without the gun in hand", nullptr, CMSG_PLAYER_ACTION, Action(4, "", hOther), 0,
         Idle()},
        {"fire without a gun",
         [](CPlayer* q) {
             q->m_nSelectedItem = ITEM_GUN;
             q->ClearStatus(PLAYERSTATUS_HASGUN);
         },
         CMSG_PLAYER_ACTION, Action(4, "", hOther), 0, Idle()},
        {"badge to an actor", nullptr, CMSG_PLAYER_ACTION, Action(5, "", hOther), 0,
         StateIs(PLAYERSTATE_BADGESHOW, true)},
        {"badge with the gun drawn", gunDrawn, CMSG_PLAYER_ACTION, Action(5, "", hOther), 0,
         Idle()},
        {"badge without the badge", [](CPlayer* q) { q->ClearStatus(PLAYERSTATUS_HASBADGE); },
         CMSG_PLAYER_ACTION, Action(5, "", hOther), 0, Idle()},
        {"cast of a talent not given", nullptr, CMSG_PLAYER_ACTION, Action(2, "MainBolt", hOther),
         0, Idle()},
        {"unknown action", nullptr, CMSG_PLAYER_ACTION, Action(9, "", hOther), 0, Idle()},
        {"action under the state lock", [](CPlayer* q) { q->m_bStateLock = 1; }, CMSG_PLAYER_ACTION,
         Action(1, "", hOther), 0, [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"action with locked controls", [](CPlayer* q) { q->LockControls(); }, CMSG_PLAYER_ACTION,
         Action(1, "", hOther), 0, [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"action while insane", [](CPlayer* q) { q->SetStatus(PLAYERSTATUS_INSANE); },
         CMSG_PLAYER_ACTION, Action(1, "", hOther), 0,
         [](CPlayer* q) { return q->m_ActionDelay.m_fDuration == 0.0f; }},
        {"freeze", nullptr, CMSG_FREEZE_PLAYER, nullptr, 0,
         [](CPlayer* q) {
             return q->m_nLockCount == 1 && g_nFreezeCount == 1 && CurrentIs(q, PLAYERSTATE_IDLE);
         }},
        {"unfreeze after a freeze",
         [](CPlayer* q) {
             q->LockControls();
             q->m_nClientFreezes = 1;
             g_nFreezeCount = 1;
         },
         CMSG_UNFREEZE_PLAYER, nullptr, 0,
         [](CPlayer* q) { return q->m_nLockCount == 0 && g_nFreezeCount == 0; }},
        {"phone", nullptr, CMSG_HAND_ITEM, Byte(ITEM_PHONE), SMSG_HAND_STATE,
         [&](CPlayer* q) {
             return q->m_nSelectedItem == ITEM_PHONE && StateIs(PLAYERSTATE_PHONEPULL, true)(q) &&
                    handState(ITEM_PHONE)(q);
         }},
        {"phone without a phone", [](CPlayer* q) { q->ClearStatus(PLAYERSTATUS_HASPHONE); },
         CMSG_HAND_ITEM, Byte(ITEM_PHONE), SMSG_ACTION_REFUSED, selected(ITEM_NONE)},
        {"phone with the gun drawn", gunDrawn, CMSG_HAND_ITEM, Byte(ITEM_PHONE),
         SMSG_ACTION_REFUSED, selected(ITEM_GUN)},
        {"draw the gun", nullptr, CMSG_HAND_ITEM, Byte(ITEM_GUN), SMSG_HAND_STATE,
         [&](CPlayer* q) {
             return StateIs(PLAYERSTATE_GUNPULL, true)(q) && handState(ITEM_GUN)(q);
         }},
        {"the gun again holsters it", gunDrawn, CMSG_HAND_ITEM, Byte(ITEM_GUN), SMSG_HAND_STATE,
         [&](CPlayer* q) {
             return StateIs(PLAYERSTATE_GUNHOLSTER, true)(q) && handState(ITEM_NONE)(q);
         }},
        {"the gun without a gun", [](CPlayer* q) { q->ClearStatus(PLAYERSTATUS_HASGUN); },
         CMSG_HAND_ITEM, Byte(ITEM_GUN), SMSG_ACTION_REFUSED, selected(ITEM_NONE)},
        {"an empty hand holsters", gunDrawn, CMSG_HAND_ITEM, Byte(ITEM_NONE), SMSG_HAND_STATE,
         [&](CPlayer* q) {
             return StateIs(PLAYERSTATE_GUNHOLSTER, false)(q) && handState(ITEM_NONE)(q);
         }},
        {"an unknown item changes nothing", gunDrawn, CMSG_HAND_ITEM, Byte(9), SMSG_HAND_STATE,
         handState(ITEM_GUN)},
        {"a hand item while swapped out", [](CPlayer* q) { q->m_bSwappedOut = 1; }, CMSG_HAND_ITEM,
         Byte(ITEM_GUN), SMSG_ACTION_REFUSED, selected(ITEM_NONE)},
        {"a hand item under the state lock", [](CPlayer* q) { q->m_bStateLock = 1; },
         CMSG_HAND_ITEM, Byte(ITEM_GUN), SMSG_ACTION_REFUSED, selected(ITEM_NONE)},
        {"debug god mode", nullptr, CMSG_DEBUG_COMMAND, Debug(10516, 1), 0,
         [](CPlayer* q) { return q->m_bGodMode && q->m_Damage.IsInvulnerable(); }},
        {"debug speed", nullptr, CMSG_DEBUG_COMMAND, Debug(10517, 1), 0,
         [](CPlayer* q) { return q->m_bSpeedBoost != 0; }},
        {"debug full health", [](CPlayer* q) { q->m_Damage.SetHealth(5.0f, 0, false); },
         CMSG_DEBUG_COMMAND, Debug(10531, 0), 0,
         [](CPlayer* q) { return q->m_Damage.GetHealth() == q->m_Damage.GetMaxHealth(); }},
        {"debug gun pickup", [](CPlayer* q) { q->ClearStatus(PLAYERSTATUS_HASGUN); },
         CMSG_DEBUG_COMMAND, Debug(10527, 0), 0,
         [](CPlayer* q) { return q->HasStatus(PLAYERSTATUS_HASGUN); }},
        {"debug lower Kesmir without the key",
         [&](CPlayer* q) { fMaxKesmir = q->m_Damage.GetMaxKesmir(); }, CMSG_DEBUG_COMMAND,
         Debug(10523, 0), 0,
         [&](CPlayer* q) { return q->m_Damage.GetMaxKesmir() == fMaxKesmir - 100.0f; }},
        {"debug clear talents",
         [](CPlayer* q) { q->m_pClient->m_GivenTalents.SetAt("MainBolt", 1); }, CMSG_DEBUG_COMMAND,
         Debug(10530, 0), 0,
         [this](CPlayer* q) {
             return q->m_pClient->m_GivenTalents.GetCount() == 0 && Count(SMSG_CLEAR_TALENTS) == 1;
         }},
        {"respawn of a dead player",
         [](CPlayer* q) {
             q->SetStatus(PLAYERSTATUS_DEAD);
             q->MoveTo(Vector{500.0f, 40.0f, 500.0f});
         },
         CMSG_RESPAWN, nullptr, 0,
         [this](CPlayer* q) {
             const Vector v = PositionOf(q->m_hObject);
             return !q->HasStatus(PLAYERSTATUS_DEAD) && std::fabs(v.x) < 1.0f &&
                    std::fabs(v.z) < 1.0f;
         }},
        {"input", nullptr, CMSG_PLAYER_UPDATE,
         [this](MessageHandle h) {
             m_Engine.WriteWord(h, 16136);
             m_Engine.WriteByte(h, INPUT_MOVE);
         },
         0, [](CPlayer* q) { return q->m_InputRecords.GetCount() == 1; }},
        {"input before the resume frame", [](CPlayer* q) { q->m_nResumeFrame = 50; },
         CMSG_PLAYER_UPDATE,
         [this](MessageHandle h) {
             m_Engine.WriteWord(h, 16136);
             m_Engine.WriteByte(h, INPUT_MOVE | INPUT_FRAME);
             m_Engine.WriteDWord(h, 49);
         },
         0,
         [](CPlayer* q) { return q->m_InputRecords.GetCount() == 0 && q->m_nResumeFrame == 50; }},
        {"input at the resume frame", [](CPlayer* q) { q->m_nResumeFrame = 50; },
         CMSG_PLAYER_UPDATE,
         [this](MessageHandle h) {
             m_Engine.WriteWord(h, 16136);
             m_Engine.WriteByte(h, INPUT_MOVE | INPUT_FRAME);
             m_Engine.WriteDWord(h, 50);
         },
         0, [](CPlayer* q) { return q->m_InputRecords.GetCount() == 1 && q->m_nResumeFrame == 0; }},
        {"a deck of given talents",
         [](CPlayer* q) {
             q->m_pClient->m_GivenTalents.SetAt("MainBolt", 1);
             q->m_pClient->m_Deck.clear();
         },
         CMSG_SET_DECK, Strings({"MainBolt", "Nothing"}, true), 0,
         [](CPlayer* q) { return q->m_pClient->m_Deck.size() == 1; }},
        {"a switch nobody asked for", nullptr, CMSG_SWITCH_CHARACTER,
         Strings(std::vector<std::string>(10, "Slot"), false), 0,
         [](CPlayer* q) { return q->m_bPlayingAsBobby == 0; }},
        {"switch to the second character", switchAsked, CMSG_SWITCH_CHARACTER,
         Strings(std::vector<std::string>(10, "Slot"), false), 0,
         [](CPlayer* q) { return q->m_bPlayingAsBobby != 0; }},
        {"and back", switchAsked, CMSG_SWITCH_CHARACTER,
         Strings(std::vector<std::string>(10, "Slot"), false), 0,
         [](CPlayer* q) { return q->m_bPlayingAsBobby == 0; }},
    };
    for (const auto& busy : BusyWays()) {
        cases.push_back({"an action while busy", busy, CMSG_PLAYER_ACTION, Action(1, "", hOther),
                         SMSG_ACTION_REFUSED, nullptr});
        cases.push_back({"a hand item while busy", busy, CMSG_HAND_ITEM, Byte(ITEM_GUN),
                         SMSG_ACTION_REFUSED, selected(ITEM_NONE)});
    }
    RunCases(cases);
    // Each input case left its record queued; the last one was taken.
    Reset(Player());
}

TEST_F(PlayerMessagesTest, ObjectMessagesInSinglePlayer)
{
    CPlayer* p = ReadyWithTarget(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(m_hOther, 0u);
    auto itemSent = [this](uint8_t nKind) {
        return [=, this](CPlayer*) {
            const auto* m = Last(SMSG_ADD_ITEM);
            return m && !m->m_Data.empty() && m->m_Data[0] == nKind;
        };
    };
    auto noItem = [this](CPlayer*) { return Count(SMSG_ADD_ITEM) == 0; };
    auto given = [](CPlayer* q) {
        return PlayerTableHas(q->m_pClient->m_GivenTalents, "MainBolt");
    };
    const std::vector<Case> cases = {
        {"phone pickup", [](CPlayer* q) { q->ClearStatus(PLAYERSTATUS_HASPHONE); }, OBJMSG_PICKUP,
         Pickup(ITEM_PHONE), 0,
         [&](CPlayer* q) {
             return q->HasStatus(PLAYERSTATUS_HASPHONE) && itemSent(ITEM_PHONE)(q);
         }},
        {"a held phone again", nullptr, OBJMSG_PICKUP, Pickup(ITEM_PHONE), 0, noItem},
        {"a held gun again", nullptr, OBJMSG_PICKUP, Pickup(ITEM_GUN), 0, noItem},
        {"a held badge again", nullptr, OBJMSG_PICKUP, Pickup(ITEM_BADGE), 0, noItem},
        {"talent pickup", [](CPlayer* q) { q->m_pClient->m_GivenTalents.RemoveAll(); },
         OBJMSG_PICKUP, Pickup(ITEM_TALENT, "MainBolt"), 0,
         [&](CPlayer* q) { return given(q) && itemSent(ITEM_TALENT)(q); }},
        {"a talent already given", nullptr, OBJMSG_PICKUP, Pickup(ITEM_TALENT, "MainBolt"), 0,
         noItem},
        {"an unknown talent", nullptr, OBJMSG_PICKUP, Pickup(ITEM_TALENT, "NoSuchTalent"), 0,
         noItem},
        {"a shown talent pickup", [](CPlayer* q) { q->m_pClient->m_GivenTalents.RemoveAll(); },
         OBJMSG_PICKUP, Pickup(ITEM_TALENT, "MainBolt", 1), 0,
         [&](CPlayer* q) { return given(q) && CurrentIs(q, PLAYERSTATE_PICKUPTALENT); }},
        {"clue pickup", nullptr, OBJMSG_PICKUP,
         [this](MessageHandle h) {
             m_Engine.WriteByte(h, ITEM_CLUE);
             for (const char* s : {"Key7", "models\\key.abc", "skins\\key.dtx"})
                 m_Engine.WriteString(h, s);
             m_Engine.WriteObject(h, m_hOther);
         },
         0,
         [&](CPlayer* q) {
             return std::strcmp(q->m_sClueItem, "Key7") == 0 &&
                    std::strcmp(q->m_sClueSkin, "skins\\key.dtx") == 0 && itemSent(ITEM_CLUE)(q);
         }},
        {"another kind is passed on alone", nullptr, OBJMSG_PICKUP, Pickup(9), 0, itemSent(9)},
        {"a Kesmir drain to 0 drives insane",
         [](CPlayer* q) {
             q->m_Damage.SetKesmir(20.0f, 0, false);
             q->SetStatus(PLAYERSTATUS_RUNNING);
         },
         OBJMSG_ALTERKESMIR, Float(-30.0f), 0,
         [](CPlayer* q) {
             return q->HasStatus(PLAYERSTATUS_INSANE) && !q->HasStatus(PLAYERSTATUS_RUNNING) &&
                    q->m_InsaneTimer.m_fDuration == q->m_fInsaneDelay;
         }},
        {"a drain to the second character",
         [](CPlayer* q) {
             q->m_Damage.SetKesmir(20.0f, 0, false);
             q->m_bPlayingAsBobby = 1;
         },
         OBJMSG_ALTERKESMIR, Float(-30.0f), 0,
         [](CPlayer* q) {
             const bool bOk =
                 q->m_Damage.GetKesmir() == 20.0f && !q->HasStatus(PLAYERSTATUS_INSANE);
             q->m_bPlayingAsBobby = 0;
             return bOk;
         }},
        {"damage recoils", [](CPlayer* q) { q->m_Damage.SetHealth(100.0f, 0, false); },
         OBJMSG_ALTERHEALTH, Float(-10.0f), 0,
         [](CPlayer* q) {
             return q->m_Damage.GetHealth() < 100.0f && CurrentIs(q, PLAYERSTATE_RECOIL);
         }},
        {"healing does not recoil", [](CPlayer* q) { q->m_Damage.SetHealth(100.0f, 0, false); },
         OBJMSG_ALTERHEALTH, Float(10.0f), 0,
         [](CPlayer* q) {
             const CPlayerState* s = q->GetCurrentState();
             return !s || s->GetType() != PLAYERSTATE_RECOIL;
         }},
        {"the dead take no damage",
         [](CPlayer* q) {
             q->m_Damage.SetHealth(100.0f, 0, false);
             q->m_Damage.SetDead(true);
         },
         OBJMSG_ALTERHEALTH, Float(-10.0f), 0,
         [](CPlayer* q) { return q->m_Damage.GetHealth() == 100.0f; }},
        {"a camera key", nullptr, OBJMSG_CAMERAKEY,
         [this](MessageHandle h) {
             m_Engine.WriteVector(h, Vector{1.0f, 2.0f, 3.0f});
             m_Engine.WriteObject(h, m_hOther);
         },
         0,
         [this](CPlayer* q) {
             const bool bOk = q->m_bInCameraKey && q->m_CameraKey.m_hTarget == m_hOther &&
                              Count(SMSG_CAMERA_KEY) == 1;
             q->m_CameraKey.Unlink();
             q->m_bInCameraKey = 0;
             return bOk;
         }},
        {"a push", nullptr, OBJMSG_ACCELERATE,
         [this](MessageHandle h) {
             m_Engine.WriteVector(h, Vector{0.0f, 0.0f, 300.0f});
         },
         0, [](CPlayer* q) { return CurrentIs(q, PLAYERSTATE_PUSHED); }},
        {"a push of the dead", [](CPlayer* q) { q->SetStatus(PLAYERSTATUS_DEAD); },
         OBJMSG_ACCELERATE,
         [this](MessageHandle h) {
             m_Engine.WriteVector(h, Vector{0.0f, 0.0f, 300.0f});
         },
         0, Idle()},
        {"levitate", nullptr, OBJMSG_LEVITATE, Float(50.0f), 0,
         [this](CPlayer* q) {
             return q->m_bLevitating && q->m_Levitation.m_hTarget == m_hOther &&
                    !(m_Engine.GetObjFlags(q->m_hObject) & OBJFLAG_GRAVITY);
         }},
        {"end the levitation",
         [this](CPlayer* q) {
             // The levitating talent instance is removed with the end.
             CObjectCreateRecord rec = VisibleRecord("Lift");
             BaseClass* pLift = SpawnFrom("CActor", &rec);
             q->m_Levitation.Link(q->m_hObject, pLift ? pLift->m_hObject : 0);
         },
         OBJMSG_ENDLEVITATE, nullptr, 0,
         [this](CPlayer* q) {
             return !q->m_bLevitating && q->m_Levitation.m_hTarget == 0 &&
                    (m_Engine.GetObjFlags(q->m_hObject) & OBJFLAG_GRAVITY);
         }},
        {"unhide", [](CPlayer* q) { q->m_bInvisible = 1; }, OBJMSG_UNHIDE, nullptr, 0,
         [this](CPlayer* q) {
             return !q->m_bInvisible && (m_Engine.GetObjFlags(q->m_hObject) & OBJFLAG_SHADOW);
         }},
        {"counteract without a cast", [](CPlayer* q) { q->m_bStateLock = 1; }, OBJMSG_COUNTERACTALL,
         nullptr, 0, [](CPlayer* q) { return q->m_bStateLock == 1; }},
        {"play a dialogue", nullptr, OBJMSG_PLAYDIALOGUE,
         [this](MessageHandle h) {
             m_Engine.WriteDWord(h, 1234);
             m_Engine.WriteByte(h, 0);
             m_Engine.WriteString(h, "Talk");
             m_Engine.WriteFloat(h, 0.0f);
         },
         0, [](CPlayer* q) { return CurrentIs(q, PLAYERSTATE_PLAYDIALOGUE); }},
        {"a dialogue without its text", nullptr, OBJMSG_PLAYDIALOGUE,
         [this](MessageHandle h) {
             m_Engine.WriteDWord(h, 1234);
             m_Engine.WriteByte(h, 0);
         },
         0, Idle()},
        {"the dialogue done clears the queue",
         [](CPlayer* q) { q->AddState(PLAYERSTATE_RECOIL, nullptr, true); }, OBJMSG_DIALOGUEDONE,
         nullptr, 0, [](CPlayer* q) { return q->GetCurrentState() == nullptr; }},
    };
    RunCases(cases);
}

TEST_F(PlayerMessagesTest, MultiplayerRules)
{
    CPlayer* p = ReadyWithTarget(1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(m_hOther, 0u);
    const std::vector<Case> cases = {
        {"an action within the talk delay is not refused",
         [](CPlayer* q) { q->m_ActionDelay.Start(0.5f); }, CMSG_PLAYER_ACTION,
         Action(1, "", m_hOther), 0, nullptr},
        {"no badge", nullptr, CMSG_PLAYER_ACTION, Action(5, "", m_hOther), 0, Idle()},
        {"the freeze leaves the AI alone", nullptr, CMSG_FREEZE_PLAYER, nullptr, 0,
         [](CPlayer* q) { return q->m_nLockCount == 1 && g_nFreezeCount == 0; }},
        {"no phone", nullptr, CMSG_HAND_ITEM, Byte(ITEM_PHONE), SMSG_ACTION_REFUSED,
         [](CPlayer* q) { return q->m_nSelectedItem == ITEM_NONE; }},
        {"the gun changes nothing", nullptr, CMSG_HAND_ITEM, Byte(ITEM_GUN), SMSG_HAND_STATE,
         [](CPlayer* q) { return q->m_nSelectedItem == ITEM_NONE && !q->m_bStateLock; }},
        {"no debug commands", nullptr, CMSG_DEBUG_COMMAND, Debug(10516, 1), 0,
         [](CPlayer* q) { return !q->m_bGodMode && !q->m_Damage.IsInvulnerable(); }},
        {"a push waits for the push delay", [](CPlayer* q) { q->m_PushTimer.Start(5.0f); },
         OBJMSG_ACCELERATE,
         [this](MessageHandle h) {
             m_Engine.WriteVector(h, Vector{0.0f, 0.0f, 300.0f});
         },
         0, Idle()},
        {"a push after it", nullptr, OBJMSG_ACCELERATE,
         [this](MessageHandle h) {
             m_Engine.WriteVector(h, Vector{0.0f, 0.0f, 300.0f});
         },
         0,
         [](CPlayer* q) {
             return CurrentIs(q, PLAYERSTATE_PUSHED) && q->m_PushTimer.m_fDuration > 0.0f;
         }},
    };
    RunCases(cases);
}

// The client ids the player handles act only when the sender is the
// player's own object; in multiplayer another player's object cannot speak
// for a client, and a client's message reaches only its own player.
TEST_F(PlayerMessagesTest, ClientIdsActOnlyForThePlayersOwnObject)
{
    CPlayer* p = ReadyWithTarget(1);
    ASSERT_NE(p, nullptr);
    // Off the start point, where the second player will be placed.
    p->MoveTo(Vector{300.0f, 40.0f, 300.0f});
    const ClientHandle hSecond = m_Engine.ConnectClient();
    TestClient second(m_Engine, hSecond);
    for (int i = 0; i < 10; ++i) {
        second.Pump();
        Run(1);
    }
    BaseClass* pSecondBase = m_Engine.GetClientPlayer(hSecond);
    ASSERT_NE(pSecondBase, nullptr);
    CPlayer* q = CPlayer::FromHandle(pSecondBase->m_hObject);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q, p);

    // Each id with the standing in which it would change the player.
    auto locked = [](CPlayer* r) {
        r->LockControls();
        r->m_nClientFreezes = 1;
    };
    auto dead = [](CPlayer* r) {
        r->SetStatus(PLAYERSTATUS_DEAD);
        r->MoveTo(Vector{700.0f, 40.0f, 700.0f});
    };
    struct Id {
        uint8_t nId;
        Fill fill;
        std::function<void(CPlayer*)> standing{};
    };
    const std::vector<Id> ids = {
        {CMSG_PLAYER_ACTION, Action(1, "", m_hOther)},
        {CMSG_FREEZE_PLAYER, nullptr},
        {CMSG_UNFREEZE_PLAYER, nullptr, locked},
        {CMSG_HAND_ITEM, Byte(ITEM_GUN)},
        {CMSG_DEBUG_COMMAND, Debug(10516, 1)},
        {CMSG_RESPAWN, nullptr, dead},
        {CMSG_PLAYER_UPDATE,
         [this](MessageHandle h) {
             m_Engine.WriteWord(h, 16136);
             m_Engine.WriteByte(h, INPUT_MOVE);
         }},
        {CMSG_SET_DECK, Strings({"MainBolt"}, true)},
        {CMSG_SWITCH_CHARACTER, Strings(std::vector<std::string>(10, "Slot"), false)},
    };
    // What each id could change on a player.
    auto snapshot = [this](CPlayer* r) {
        const Vector v = PositionOf(r->m_hObject);
        return std::vector<float>{static_cast<float>(r->m_nLockCount),
                                  static_cast<float>(r->m_ActionDelay.m_fDuration > 0.0f),
                                  static_cast<float>(r->m_nSelectedItem),
                                  static_cast<float>(r->m_bStateLock),
                                  static_cast<float>(r->m_bGodMode),
                                  static_cast<float>(r->m_InputRecords.GetCount()),
                                  static_cast<float>(r->m_pClient->m_Deck.size()),
                                  static_cast<float>(r->m_bPlayingAsBobby),
                                  static_cast<float>(r->HasStatus(PLAYERSTATUS_DEAD)),
                                  v.x,
                                  v.z};
    };
    for (const Id& id : ids) {
        SCOPED_TRACE(int(id.nId));
        auto prepare = [&](CPlayer* r) {
            Reset(r);
            r->m_pClient->m_GivenTalents.SetAt("MainBolt", 1);
            r->m_pClient->m_Deck.clear();
            r->MoveTo(Vector{r == p ? 300.0f : -300.0f, 40.0f, 300.0f});
            if (id.standing)
                id.standing(r);
        };
        for (ObjHandle hSender : {q->m_hObject, m_hOther, ObjHandle{0}}) {
            prepare(p);
            const std::vector<float> before = snapshot(p);
            FromObject(hSender, p->m_hObject, id.nId, id.fill);
            EXPECT_EQ(snapshot(p), before);
        }
        // The second client's own message reaches its own player only.
        prepare(p);
        prepare(q);
        const std::vector<float> before = snapshot(p);
        const MessageHandle h = NewMessage();
        if (id.fill)
            id.fill(h);
        m_Engine.SendFromClient(hSecond, id.nId, h);
        m_Engine.ReleaseMessage(h);
        EXPECT_EQ(snapshot(p), before);
    }
    // The same message from the player's own object acts.
    Reset(p);
    FromObject(p->m_hObject, p->m_hObject, CMSG_FREEZE_PLAYER, nullptr);
    EXPECT_EQ(p->m_nLockCount, 1);
    Reset(p);
    Reset(q);
}

// A load tells the client its talents again; the client that then walks
// the handshake brings them back in its setup names, and they are given to
// the player again.
TEST_F(PlayerMessagesTest, GivenTalentsAfterALoadComeBackWithTheClientsSetup)
{
    CPlayer* p = Ready();
    ASSERT_NE(p, nullptr);
    SendTriggerText(nullptr, p->m_hObject, "PICKUP TalentQuiet MainBolt");
    Run(1);
    ASSERT_TRUE(PlayerTableHas(p->m_pClient->m_GivenTalents, "MainBolt"));
    Send(CMSG_SAVE_GAME, {4, 0, 't', 'a', 'l', '1', 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Count(SMSG_GAME_SAVED), 1u);
    // The client holds what it was told, as the game's client does.
    m_pClient->m_Setup = {"MainBolt"};
    m_pClient->m_Items.clear();
    Send(CMSG_LOAD_GAME, {4, 0, 't', 'a', 'l', '1'});
    Run(10);
    ASSERT_EQ(Count(SMSG_GAME_LOADED), 1u);
    ASSERT_TRUE(m_pClient->m_bReady);
    CPlayer* q = Player();
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->m_pClient, nullptr);
    EXPECT_TRUE(PlayerTableHas(q->m_pClient->m_GivenTalents, "MainBolt"));
    // The load announced it before the handshake started again.
    EXPECT_NE(std::find(m_pClient->m_Items.begin(), m_pClient->m_Items.end(), "MainBolt"),
              m_pClient->m_Items.end());
}

}  // namespace
}  // namespace shell_test
