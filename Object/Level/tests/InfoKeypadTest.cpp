// The info world model and the keypad: who may use them, what the client
// is told, the lock, "swap", the use distance, the keypad's entries, songs,
// done and the stored forms.
#include "Level/tests/LevelPuzzleFixture.h"
#include "Protocol/MessageIds.h"

#include <ButeMgr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using level_puzzle_test::LevelPuzzleWorld;

class InfoAndKeypad : public LevelPuzzleWorld {
protected:
    CInfoWorldModel* MakeInfo(const char* sProps)
    {
        return MakeAs<CInfoWorldModel>("CInfoWorldModel", "Info1", sProps, {110.0f, 20.0f, 0.0f});
    }
    CKeypad* MakeKeypad(const char* sProps)
    {
        return MakeAs<CKeypad>("CKeypad", "Keypad1", sProps, {-110.0f, 20.0f, 0.0f});
    }
    // The strings of the client messages of the id sent to the client.
    std::vector<std::string> InfoTexts(ClientHandle hClient)
    {
        std::vector<std::string> out;
        for (const auto& c : m_Engine.ClientMessages())
            if (c.m_nId == SMSG_INFO_TEXT && c.m_hClient == hClient) {
                const std::string sFirst = StringOf(c.m_Data);
                out.push_back(sFirst + "|" + StringOf(c.m_Data, sFirst.size() + 2));
            }
        return out;
    }
    // Loads songs into the server attributes, beside the test deployment's.
    static void LoadSongs(const char* sSongs)
    {
        const std::string sText = std::string(shell_test::kServerButesText) + sSongs;
        ASSERT_TRUE(g_ServerButes.ParseMemory("ServerButes.txt", sText.data(), sText.size()));
    }
    void Entry(ObjHandle hSender, CKeypad* pKeypad, const char* sEntry)
    {
        MessageString(hSender, pKeypad->m_hObject, KEYPADMSG_ENTRY, sEntry);
    }
    // The player uses the keypad: its screen opens on the player's client.
    void Open(ObjHandle hPlayer, CKeypad* pKeypad)
    {
        Message(hPlayer, pKeypad->m_hObject, OBJMSG_ACTIVATE);
    }
};

// ---- Info world model ---------------------------------------------------------

TEST_F(InfoAndKeypad, InfoAnswersPlayersAndTheirTelekinesisOnly)
{
    ClientHandle hClient = 0;
    CPlayer* pPlayer = PlayerAt({110.0f, 20.0f, 60.0f}, &hClient);
    ASSERT_NE(pPlayer, nullptr);
    const ObjHandle hPlayer = pPlayer->m_hObject;
    Receiver("R1");
    CInfoWorldModel* pInfo =
        MakeInfo("BitmapName pic1;SoundName snd1;TriggerTarget R1;TriggerMessage SEEN");
    ASSERT_NE(pInfo, nullptr);
    const ObjHandle hAI = Make("CActor", "AI1", "", {300.0f, 20.0f, 0.0f})->m_hObject;
    const ObjHandle hPlain = Make("CQelBase", "Plain", "")->m_hObject;
    struct Case {
        const char* sName;
        ObjHandle hSender;
        uint32_t nId;
        bool bShown;
    };
    const ObjHandle hPlayerTalent = SpellOf(hPlayer)->m_hObject;
    const ObjHandle hAITalent = SpellOf(hAI)->m_hObject;
    const Case cases[] = {
        {"player", hPlayer, OBJMSG_ACTIVATE, true},
        {"AI character", hAI, OBJMSG_ACTIVATE, false},
        {"plain object", hPlain, OBJMSG_ACTIVATE, false},
        {"player's telekinesis", hPlayerTalent, OBJMSG_TELEKINESIS, true},
        {"AI's telekinesis", hAITalent, OBJMSG_TELEKINESIS, false},
        {"player's talent activating", hPlayerTalent, OBJMSG_ACTIVATE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        m_Engine.ClearCaptures();
        ClearReceived();
        Message(c.hSender, pInfo->m_hObject, c.nId);
        if (c.bShown) {
            EXPECT_EQ(InfoTexts(hClient), std::vector<std::string>{"pic1|snd1"});
            EXPECT_EQ(Received(), std::vector<std::string>{"R1:SEEN"});
        } else {
            EXPECT_TRUE(InfoTexts(hClient).empty());
            EXPECT_TRUE(Received().empty());
        }
    }
}

TEST_F(InfoAndKeypad, LockUnlockAndSwap)
{
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    CInfoWorldModel* pInfo = MakeInfo("BitmapName pic1;SoundName snd1");
    ASSERT_NE(pInfo, nullptr);
    const ObjHandle h = pInfo->m_hObject;
    EXPECT_EQ(m_Engine.GetRenderFlags(h), 0x204u);

    Text(h, "swap pic2");
    EXPECT_EQ(pInfo->m_sBitmapName, "pic2");
    Text(h, "swap");  // no second word
    EXPECT_EQ(pInfo->m_sBitmapName, "pic2");
    Text(h, "other; SWAP pic3");  // any statement of the text
    EXPECT_EQ(pInfo->m_sBitmapName, "pic3");

    Text(h, "lock");
    EXPECT_EQ(pInfo->m_bLocked, 1);
    EXPECT_EQ(m_Engine.GetRenderFlags(h), 0x200u);
    Text(h, "swap pic4");
    EXPECT_EQ(pInfo->m_sBitmapName, "pic3");
    // Locked, it still shows its info.
    Message(hPlayer, h, OBJMSG_ACTIVATE);
    EXPECT_EQ(InfoTexts(hClient), std::vector<std::string>{"pic3|snd1"});

    Text(h, "UNLOCK");
    EXPECT_EQ(pInfo->m_bLocked, 0);
    EXPECT_EQ(m_Engine.GetRenderFlags(h), 0x204u);
    EXPECT_EQ(m_Engine.GetObjFlags(h), 0x802101u);
    EXPECT_TRUE(pInfo->TakesClientMessage(OBJMSG_ACTIVATE));
    EXPECT_FALSE(pInfo->TakesClientMessage(KEYPADMSG_ENTRY));
}

TEST_F(InfoAndKeypad, UseDistanceIsRoundedIntoTheRenderFlags)
{
    struct Case {
        const char* sProps;
        uint32_t nTens;
        bool bLocked;
    };
    const Case cases[] = {
        {"DistanceToActivate 5", 1, false},  {"DistanceToActivate 14", 1, false},
        {"DistanceToActivate 15", 2, false}, {"DistanceToActivate 3000", 255, false},
        {"DistanceToActivate 0", 0, false},  {"DistanceToActivate 15;Locked 1", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sProps);
        CInfoWorldModel* pInfo = MakeInfo(c.sProps);
        ASSERT_NE(pInfo, nullptr);
        EXPECT_EQ(m_Engine.GetRenderFlags(pInfo->m_hObject),
                  c.nTens << 24 | 0x200u | (c.bLocked ? 0u : 0x4u));
        m_Engine.DeleteObject(pInfo->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(InfoAndKeypad, PlayersUseCountsOnlyFromWithinTheToldDistance)
{
    ClientHandle hClient = 0;
    CPlayer* pPlayer = PlayerAt({110.0f, 20.0f, 60.0f}, &hClient);
    CInfoWorldModel* pInfo = MakeInfo("BitmapName pic1;DistanceToActivate 100");
    ASSERT_NE(pInfo, nullptr);
    Message(pPlayer->m_hObject, pInfo->m_hObject, OBJMSG_ACTIVATE);
    EXPECT_EQ(InfoTexts(hClient).size(), 1u);
    m_Engine.PlaceObject(pPlayer->m_hObject, {110.0f, 20.0f, 900.0f});
    Message(pPlayer->m_hObject, pInfo->m_hObject, OBJMSG_ACTIVATE);
    EXPECT_EQ(InfoTexts(hClient).size(), 1u);
    // A telekinesis reaches from afar.
    Message(SpellOf(pPlayer->m_hObject)->m_hObject, pInfo->m_hObject, OBJMSG_TELEKINESIS);
    EXPECT_EQ(InfoTexts(hClient).size(), 2u);
}

TEST_F(InfoAndKeypad, InfoModelSurvivesASaveAndALoad)
{
    CInfoWorldModel* pInfo =
        MakeInfo("BitmapName pic1;SoundName snd1;TriggerTarget R1;TriggerMessage SEEN;Locked 1;"
                 "DistanceToActivate 37");
    ASSERT_NE(pInfo, nullptr);
    const std::vector<uint8_t> bytes = SaveBlockOf(pInfo->m_hObject);
    auto* pOther = MakeAs<CInfoWorldModel>("CInfoWorldModel", "Info2", "");
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, bytes), 0u);
    EXPECT_EQ(pOther->m_sBitmapName, "pic1");
    EXPECT_EQ(pOther->m_sSoundName, "snd1");
    EXPECT_EQ(pOther->m_sTriggerTarget, "R1");
    EXPECT_EQ(pOther->m_sTriggerMessage, "SEEN");
    EXPECT_EQ(pOther->m_bLocked, 1);
    EXPECT_EQ(pOther->m_nDistanceToActivate, 44u);  // 37 as the clients were told it
}

// ---- Keypad -------------------------------------------------------------------

TEST_F(InfoAndKeypad, KeypadEntriesAreComparedExactly)
{
    struct Case {
        const char* sCode;
        const char* sEntry;
        bool bAccepted;
    };
    const Case cases[] = {
        {"1234", "1234", true},  {"1234", "12345", false}, {"1234", "", false},
        {"AbC9", "abc9", false}, {"AbC9", "AbC9", true},
    };
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sCode) + " / " + c.sEntry);
        m_Engine.ClearCaptures();
        CKeypad* pKeypad = MakeKeypad((std::string("Code ") + c.sCode).c_str());
        ASSERT_NE(pKeypad, nullptr);
        Open(hPlayer, pKeypad);
        Entry(hPlayer, pKeypad, c.sEntry);
        EXPECT_EQ(pKeypad->m_bSolved, c.bAccepted ? 1 : 0);
        EXPECT_EQ(CountSent(SMSG_KEYPAD_ACCEPTED, hClient), c.bAccepted ? 1u : 0u);
        EXPECT_EQ(CountSent(SMSG_KEYPAD_REJECTED, hClient), c.bAccepted ? 0u : 1u);
        // A right entry on a plain keypad makes it unusable.
        EXPECT_EQ(m_Engine.GetRenderFlags(pKeypad->m_hObject), c.bAccepted ? 0x300u : 0x304u);
        m_Engine.DeleteObject(pKeypad->m_hObject);
        m_Engine.RunFrame();
    }
}

TEST_F(InfoAndKeypad, KeypadOpensForPlayersAlsoWhenLockedOrSolved)
{
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    CKeypad* pKeypad = MakeKeypad("Code 12;Type Safe");
    ASSERT_NE(pKeypad, nullptr);
    Text(pKeypad->m_hObject, "LOCK");
    EXPECT_EQ(m_Engine.GetRenderFlags(pKeypad->m_hObject), 0x300u);
    Message(hPlayer, pKeypad->m_hObject, OBJMSG_ACTIVATE);
    Entry(hPlayer, pKeypad, "12");
    Message(hPlayer, pKeypad->m_hObject, OBJMSG_ACTIVATE);
    Message(SpellOf(hPlayer)->m_hObject, pKeypad->m_hObject, OBJMSG_TELEKINESIS);
    const ObjHandle hAI = Make("CActor", "AI1", "", {300.0f, 20.0f, 0.0f})->m_hObject;
    Message(hAI, pKeypad->m_hObject, OBJMSG_ACTIVATE);
    Message(SpellOf(hAI)->m_hObject, pKeypad->m_hObject, OBJMSG_TELEKINESIS);
    ASSERT_EQ(CountSent(SMSG_KEYPAD_OPEN, hClient), 3u);
    for (const auto& c : m_Engine.ClientMessages())
        if (c.m_nId == SMSG_KEYPAD_OPEN) {
            ASSERT_GE(c.m_Data.size(), 4u);
            const uint32_t hObject = c.m_Data[0] | c.m_Data[1] << 8 | c.m_Data[2] << 16 |
                                     static_cast<uint32_t>(c.m_Data[3]) << 24;
            EXPECT_EQ(hObject, pKeypad->m_hObject);
            EXPECT_EQ(StringOf(c.m_Data, 4), "Safe");
        }
    Text(pKeypad->m_hObject, "unlock");
    EXPECT_EQ(m_Engine.GetRenderFlags(pKeypad->m_hObject), 0x304u);
    EXPECT_TRUE(pKeypad->TakesClientMessage(KEYPADMSG_ENTRY));
    EXPECT_TRUE(pKeypad->TakesClientMessage(KEYPADMSG_DONE));
    EXPECT_TRUE(pKeypad->TakesClientMessage(OBJMSG_ACTIVATE));
    EXPECT_FALSE(pKeypad->TakesClientMessage(OBJMSG_USECLUE));
}

TEST_F(InfoAndKeypad, KeypadDoneFiresOnlyAfterARightEntry)
{
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    Receiver("R1");
    CKeypad* pKeypad = MakeKeypad("Code 77;TriggerTarget R1;TriggerMessage OPEN");
    ASSERT_NE(pKeypad, nullptr);
    Open(hPlayer, pKeypad);
    Message(hPlayer, pKeypad->m_hObject, KEYPADMSG_DONE);
    EXPECT_TRUE(Received().empty());
    Entry(hPlayer, pKeypad, "77");
    Entry(hPlayer, pKeypad, "77");  // solved: ignored
    EXPECT_EQ(CountSent(SMSG_KEYPAD_ACCEPTED, hClient), 1u);
    Message(hPlayer, pKeypad->m_hObject, KEYPADMSG_DONE);
    Message(hPlayer, pKeypad->m_hObject, KEYPADMSG_DONE);
    EXPECT_EQ(Received(), (std::vector<std::string>{"R1:OPEN", "R1:OPEN"}));

    // With an empty target nothing fires.
    ClearReceived();
    CKeypad* pEmpty = MakeKeypad("Code 77;TriggerMessage OPEN");
    Open(hPlayer, pEmpty);
    Entry(hPlayer, pEmpty, "77");
    Message(hPlayer, pEmpty->m_hObject, KEYPADMSG_DONE);
    EXPECT_TRUE(Received().empty());
}

TEST_F(InfoAndKeypad, KeypadObeysEntriesAndDoneOnlyFromThePlayerWhoOpenedIt)
{
    ClientHandle hClient = 0, hOtherClient = 0;
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    const ObjHandle hOther = PlayerAt({-110.0f, 20.0f, -60.0f}, &hOtherClient)->m_hObject;
    Receiver("R1");
    CKeypad* pKeypad = MakeKeypad("Code 77;TriggerTarget R1;TriggerMessage OPEN");
    const ObjHandle hAI = Make("CActor", "AI1", "", {300.0f, 20.0f, 0.0f})->m_hObject;
    // Before anybody opened it, and from others than the one who did.
    Entry(hPlayer, pKeypad, "77");
    Open(hPlayer, pKeypad);
    for (ObjHandle hSender : {hAI, pKeypad->m_hObject, hOther})
        Entry(hSender, pKeypad, "77");
    EXPECT_EQ(pKeypad->m_bSolved, 0);
    EXPECT_EQ(CountSent(SMSG_KEYPAD_REJECTED, hClient) +
                  CountSent(SMSG_KEYPAD_REJECTED, hOtherClient),
              0u);
    Entry(hPlayer, pKeypad, "77");
    EXPECT_EQ(pKeypad->m_bSolved, 1);
    Message(hAI, pKeypad->m_hObject, KEYPADMSG_DONE);
    Message(hOther, pKeypad->m_hObject, KEYPADMSG_DONE);
    EXPECT_TRUE(Received().empty());
    Message(hPlayer, pKeypad->m_hObject, KEYPADMSG_DONE);
    EXPECT_EQ(Received(), std::vector<std::string>{"R1:OPEN"});
    // The one who opened it last is the keypad's user.
    Open(hOther, pKeypad);
    ClearReceived();
    Message(hPlayer, pKeypad->m_hObject, KEYPADMSG_DONE);
    EXPECT_TRUE(Received().empty());
    // An entry longer than a keypad reads is cut, never overruns.
    pKeypad->m_bSolved = 0;
    Entry(hOther, pKeypad, std::string(5000, '7').c_str());
    EXPECT_EQ(CountSent(SMSG_KEYPAD_REJECTED, hOtherClient), 1u);
}

TEST_F(InfoAndKeypad, PianoTakesItsCodeAndTheListedSongs)
{
    LoadSongs("[Song1]\nNotes = \"CDE\"\nTarget = \"R1\"\nMsg = \"SONG1\"\n"
              "[Song2]\nNotes = \"EFG\"\nTarget = \"R2\"\nMsg = \"SONG2\"\n"
              "[Song4]\nNotes = \"AAA\"\nTarget = \"R2\"\nMsg = \"SONG4\"\n");
    ClientHandle hClient = 0;
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f}, &hClient)->m_hObject;
    Receiver("R1");
    Receiver("R2");
    Receiver("R3");
    CKeypad* pPiano = MakeKeypad("Code CDE;Type Piano;TriggerTarget R3;TriggerMessage CODE");
    ASSERT_NE(pPiano, nullptr);
    Open(hPlayer, pPiano);
    struct Case {
        const char* sEntry;
        const char* sFired;  // null: rejected
    };
    const Case cases[] = {
        {"CDE", "R3:CODE"},  // the piano's own code before any song
        {"EFG", "R2:SONG2"},
        {"AAA", nullptr},  // after the gap at 3
        {"cde", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sEntry);
        ClearReceived();
        m_Engine.ClearCaptures();
        Entry(hPlayer, pPiano, c.sEntry);
        Message(hPlayer, pPiano->m_hObject, KEYPADMSG_DONE);
        if (c.sFired) {
            EXPECT_EQ(CountSent(SMSG_KEYPAD_ACCEPTED, hClient), 1u);
            EXPECT_EQ(Received(), std::vector<std::string>{c.sFired});
        } else {
            EXPECT_EQ(CountSent(SMSG_KEYPAD_REJECTED, hClient), 1u);
            EXPECT_TRUE(Received().empty());
        }
        // A piano stays usable and can be played again.
        EXPECT_EQ(pPiano->m_bSolved, 0);
        EXPECT_EQ(m_Engine.GetRenderFlags(pPiano->m_hObject), 0x304u);
    }
}

TEST_F(InfoAndKeypad, KeypadSurvivesASaveAndALoad)
{
    LoadSongs("[Song1]\nNotes = \"CDE\"\nTarget = \"R1\"\nMsg = \"SONG1\"\n");
    const ObjHandle hPlayer = PlayerAt({-110.0f, 20.0f, 60.0f})->m_hObject;
    Receiver("R1");
    CKeypad* pPiano = MakeKeypad("Code 1;Type Piano;TriggerTarget R3;TriggerMessage CODE");
    Open(hPlayer, pPiano);
    Entry(hPlayer, pPiano, "CDE");
    const std::vector<uint8_t> bytes = SaveBlockOf(pPiano->m_hObject);
    auto* pOther = MakeAs<CKeypad>("CKeypad", "Keypad2", "");
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(LoadBlockInto(pOther->m_hObject, bytes), 0u);
    EXPECT_EQ(pOther->m_sCode, "1");
    EXPECT_EQ(pOther->m_sType, "Piano");
    EXPECT_EQ(pOther->m_sTriggerTarget, "R3");
    EXPECT_EQ(pOther->m_sTriggerMessage, "CODE");
    EXPECT_EQ(pOther->m_bSolved, 1);
    EXPECT_EQ(pOther->m_sSongSection, "Song1");
    EXPECT_EQ(pOther->m_User.m_hTarget, hPlayer);
    Message(hPlayer, pOther->m_hObject, KEYPADMSG_DONE);
    EXPECT_EQ(Received(), std::vector<std::string>{"R1:SONG1"});
}

}  // namespace
