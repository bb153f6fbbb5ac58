#pragma once
// The test client's script: timed actions, one a line,
//
//     <seconds> <action> [words...]      # comment
//
// The seconds are the engine clock's (0 = before the first frame); actions
// run in file order, each once the clock has reached its time (times must
// not go down). Actions:
//   start <world> [level]  CMSG_START_WORLD for the world (start point "") on a
//                          difficulty level (default 1)
//   console <command...>   CMSG_CONSOLE_COMMAND with the rest of the line
//   chat <text...>         CMSG_CHAT with the rest of the line
//   silent                 answer no step from now on
//   answer                 answer the steps again
//   keepalive on|off       answer JOINSTEP_KEEPALIVE or not
//   talents <a,b,...>      the talents the client holds (all in the deck)
//   name <player name>     the player name of JOINREQ_SETUP
//   walk <yaw> [run]       from now on one CMSG_PLAYER_UPDATE record each frame:
//                          move along the yaw byte (0..255, 128 faces +z),
//                          running with "run"
//   stop                   one stop record; no more walking records
//   save <name>            CMSG_SAVE_GAME to the name (answered SMSG_GAME_SAVED)
//   load <name>            CMSG_LOAD_GAME of the name (answered SMSG_GAME_LOADED)
//   cast <talent> <object name> [x y z]
//                          CMSG_PLAYER_ACTION 2: the talent at the named
//                          object (and point); done at what comes back
//   hand none|phone|gun|badge
//                          CMSG_HAND_ITEM with the item (0, 3, 4, 5)
//   fire <object name> [x y z]
//                          CMSG_PLAYER_ACTION 4: the gun fired at the named
//                          object (and point); done at the shot that comes back
//   dialogue continue|close|choose <n> <line id>
//                          the answer to the next dialogue window that opens
//                          (answers are used in script order, one frame after
//                          their window opened; without one a window stays)
//   keypad <object name> <entry>
//                          CMSG_OBJECT_MESSAGE to the named keypad with
//                          KEYPADMSG_ENTRY (8) and the entry; done at once
//   observer on|off        CMSG_SET_OBSERVER 1 or 0: observer mode (multiplayer)
//   talk on|off            CMSG_TALK_INDICATOR 1 or 0: the talk marker (multiplayer)
//   keypad-done <object name>
//                          CMSG_OBJECT_MESSAGE with KEYPADMSG_DONE (15): the
//                          player closed the keypad screen; done at once
// A new action is one row of kScriptActions (its words) and one of the
// client's action table (what it does, TestClient.cpp).
#include <engine/EngineTypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testclient {

// Which words an action takes.
enum class ActionWords { None, Some };
struct ScriptActionSpec {
    const char* m_sName;
    ActionWords m_Words;
    const char* m_sWordsCheck;  // null, or "a|b": the words must be one of these
};
// Every action a script may name.
extern const std::vector<ScriptActionSpec> kScriptActions;

struct ScriptAction {
    double m_fAt = 0.0;
    std::string m_sAction;
    std::string m_sRest;  // the words after the action, as written
    int m_nLine = 0;
};

// The words of cast: "<talent> <object name> [x y z]" -> false when they
// are not that.
struct CastWords {
    std::string m_sTalent, m_sObject;
    Vector m_vPoint{};
};
bool ParseCast(const std::string& sWords, CastWords* pOut);

// The item byte of a hand word ("none" 0, "phone" 3, "gun" 4, "badge" 5)
// -> false for another word.
bool ParseHand(const std::string& sWord, uint8_t* pItem);
// The words of fire: "<object name> [x y z]" (the talent stays empty).
bool ParseFire(const std::string& sWords, CastWords* pOut);

// An answer to a dialogue window: continue (choice 0), choose (the
// decision 1..255 and the line id the player speaks) or close.
struct DialogueAnswer {
    enum class Kind { Continue, Choose, Close };
    Kind m_Kind = Kind::Continue;
    uint8_t m_nChoice = 0;
    uint32_t m_nLineId = 0;
    std::string Describe() const;
};
// The words of dialogue -> false when they are not an answer.
bool ParseDialogueAnswer(const std::string& sWords, DialogueAnswer* pOut);

// The words of keypad: "<object name> <entry>" -> false when they are not that.
bool ParseKeypad(const std::string& sWords, std::string* pObject, std::string* pEntry);

// The words of walk: "<yaw byte> [run]" -> false when they are not that.
bool ParseWalk(const std::string& sWords, uint8_t* pYaw, bool* pRun);

// Scripts, options and expected lines are small texts; a larger file is
// refused (read with crt::ReadRegularFile).
constexpr size_t kMaxScriptFileBytes = 4u << 20;

// The names of a comma-separated list ("a,b,c"), empty ones left out.
std::vector<std::string> SplitCommas(const std::string& s);

struct ClientScript {
    std::vector<ScriptAction> m_Actions;

    // -> false with "line N: what" in *pError for an unknown action, a bad
    // time, a missing word or times that go down.
    static bool Parse(const std::string& sText, ClientScript* pOut, std::string* pError);
    // For a client out of process, which sees no objects: -> false with
    // "line N: '<action>' needs the engine's view" for the first action that
    // names an object (cast, fire, use, keypad, keypad-done, talkto, watch).
    bool CheckWithoutEngineView(std::string* pError) const;
};

}  // namespace testclient
