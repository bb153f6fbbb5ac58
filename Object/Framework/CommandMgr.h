#pragma once
// The object command language. Level designers steer objects with short
// texts sent as trigger messages; a text whose first word is one of the
// commands below is run here instead of being delivered: it sends trigger
// texts to named objects, picks one of several commands at random, or runs a
// command after a delay, a number of times, or for ever.
//
//     MSG <object name(s)> <object msg>
//     RAND <cmd1 percent> <cmd1> <cmd2>          RAND2 .. RAND8 <cmd1> .. <cmdN>
//     DELAY <time> <cmd>                         DELAYID <cmd id> <time> <cmd>
//     REPEAT <min times> <max times> <min delay> <max delay> <cmd>
//     REPEATID <cmd id> <min times> <max times> <min delay> <max delay> <cmd>
//     LOOP <min delay> <max delay> <cmd>         LOOPID <cmd id> <min delay> <max delay> <cmd>
//     ABORT <cmd id>                             LISTCOMMANDS
//
// Statements are split by the engine's word splitter (';' between
// statements, a parenthesised group or a quoted text is one word), so a
// command given as an argument is written in parentheses.
//
// The server shell owns the one manager; it registers itself as the
// process-wide manager when built and unregisters when destroyed. Without a
// manager, texts are still recognised as commands but no handler does
// anything.
#include <engine/EngineRecords.h>
#include <engine/EngineTypes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class BaseClass;
class CCommandMgr;

// One pending command. An empty command text marks a free slot; a free slot
// holds delays 0, counts -1 and empty texts.
struct DelayedCmd {
    float fDelay = 0.0f;     // seconds until the command runs
    float fMinDelay = 0.0f;  // range of the delay drawn before each repetition
    float fMaxDelay = 0.0f;
    int32_t nTimesLeft = -1;  // runs still to come (-1 = without limit)
    int32_t nMinTimes = -1;   // range nTimesLeft was drawn from (-1 = not given)
    int32_t nMaxTimes = -1;
    std::string sCommand;     // the command text
    std::string sId;          // identifier given by the *ID commands
    std::string sObjectName;  // the object on whose behalf the command runs

    void Reset();
    bool InUse() const { return !sCommand.empty(); }
};

// A command handler: (manager or null, sender or null, words of the
// statement, index of the pending slot being run or -1) -> success.
using CmdProcessFn = bool (*)(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                              int nSlot);

struct CmdEntry {
    const char* szCmdName;
    const char* szSyntax;
    int32_t nNumArgs;  // words of the statement, command word included, required exactly
    CmdProcessFn pProcessFn;
};

class CCommandMgr {
public:
    static constexpr int kNumPendingCmds = 100;
    static constexpr int kNumValidCmds = 17;
    // Console lines are cut to this many characters.
    static constexpr int kMaxConsoleLine = 255;
    // The stored form of the delayed commands, the one layout that Save
    // writes, SavedSize counts, Load reads (ReadSavedCommands) and
    // SavedCommandsEnd walks on bytes:
    //   for each of the kNumPendingCmds slots: kSavedSlotNumbers bytes of
    //     4-byte reals (the delay, least and most delay, then the times left,
    //     least and most times as reals), then its kSavedSlotTexts texts
    //     (command, id, object name);
    //   a 32-bit count of the held texts (an older form ends before it), at
    //     most kMaxHeldTexts, and for each its kSavedHeldTexts texts (the
    //     text, its sender's name).
    // A text is a 16-bit length and that many characters, so it holds at
    // most kMaxSavedText characters; a load reads every text whole.
    static constexpr size_t kSavedSlotNumbers = 24;
    static constexpr int kSavedSlotTexts = 3;
    static constexpr int kSavedHeldTexts = 2;
    static constexpr uint32_t kMaxSavedText = 0xFFFF;
    // The command work one frame may set off in all: the statements of every
    // text run while the frame's game time holds (the texts triggers and
    // objects send, the pending commands Update runs), the statements of the
    // commands they run in turn and the names MSG sends to, each counting
    // one. Nested MSG statements whose message is itself a command double
    // the work with each level; past this the rest of the text under way is
    // dropped, and pending commands that come due wait for the next frame.
    // A console line runs on a budget of the same size of its own.
    static constexpr int kWorkBudget = 2048;
    // Characters of the text the dropping line names.
    static constexpr int kDroppedTextShown = 64;
    // A text that arrives once the frame's work is spent (a trigger's, an
    // object's) is held whole to the next frame instead of being dropped,
    // and runs there before the pending commands, in the order the texts
    // came. At most this many texts, of this many characters in all, are
    // held; a text past either bound is dropped with the console line.
    static constexpr size_t kMaxHeldTexts = 64;
    static constexpr size_t kMaxHeldChars = 64 * 1024;

    static const CmdEntry s_ValidCmds[kNumValidCmds];

    CCommandMgr();
    ~CCommandMgr();
    CCommandMgr(const CCommandMgr&) = delete;
    CCommandMgr& operator=(const CCommandMgr&) = delete;

    // The process-wide manager, or null.
    static CCommandMgr* GetInstance();

    // Runs every command statement of the text; statements that are no
    // command are ignored. nSlot is the pending slot being run, -1 otherwise.
    // False for a null or empty text.
    static bool ProcessCmd(BaseClass* pSender, const char* sText, int nSlot);
    // ProcessCmd for a line typed at the console: it runs on a work budget
    // of its own and leaves the frame's budget as it was.
    static bool ProcessConsoleCmd(const char* sText);
    // The work the current frame has left (kWorkBudget at a new frame).
    static int FrameWorkLeft();
    // True when the first statement of the text is a command with the right
    // number of words (a wrong count is reported on the console).
    static bool IsValidCmd(const char* sText);
    // True when the statement has exactly nRequired words; otherwise prints
    // the statement's words and returns false.
    static bool CheckArgs(const CWordList& words, int nRequired);

    // Puts a command into the first free slot (never the running slot).
    // When every slot is taken the command runs at once and false is
    // returned.
    bool AddDelayedCmd(const DelayedCmd& cmd, int nSlot);
    // Counts every waiting command down by the frame time and runs those
    // that are due. Called once per frame while a level runs.
    void Update();
    // Write and read the stored form (above); a null message does nothing.
    // Save needs a message of SavedSize() bytes, every text counted whole ->
    // true when all of it went in whole; else false and why in *pWhy (a text
    // longer than kMaxSavedText, which the message cuts, or a write the
    // message refused).
    bool Save(MessageHandle hWrite, std::string* pWhy = nullptr) const;
    void Load(MessageHandle hRead);
    size_t SavedSize() const;

    const DelayedCmd& GetPendingCmd(int nSlot) const { return m_PendingCmds[nSlot]; }
    size_t CountHeldTexts() const { return m_HeldTexts.size(); }
    int CountPendingCmds() const;
    void ClearPendingCmds();

    // Formats one console line (cut to kMaxConsoleLine characters) and
    // writes it to the engine console.
    static void ConsoleLine(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));

    // The handlers of s_ValidCmds.
    static bool ProcessListCommands(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                    int nSlot);
    static bool ProcessMsg(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                           int nSlot);
    static bool ProcessRand(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                            int nSlot);
    template <int N>
    static bool ProcessRandN(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                             int nSlot);
    static bool ProcessRepeat(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                              int nSlot);
    static bool ProcessRepeatId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                int nSlot);
    static bool ProcessDelay(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                             int nSlot);
    static bool ProcessDelayId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                               int nSlot);
    static bool ProcessLoop(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                            int nSlot);
    static bool ProcessLoopId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                              int nSlot);
    static bool ProcessAbort(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                             int nSlot);

private:
    // Fills a template for the delaying commands and queues it.
    bool QueueCommand(BaseClass* pSender, const char* sId, float fDelay, int32_t nMinTimes,
                      int32_t nMaxTimes, float fMinDelay, float fMaxDelay, const char* sCommand,
                      int nSlot);

    // A text held to the next frame with its sender: by handle while the
    // sender lives in this world, by name once read back from a save.
    struct HeldText {
        std::string sText;
        ObjHandle hSender = 0;
        std::string sSenderName;
    };
    // A held text's texts in the stored form, in their order.
    static std::array<std::string, kSavedHeldTexts> HeldTextsSaved(const HeldText& held);
    // Holds the text when the bounds leave room -> false when it is dropped.
    bool HoldText(BaseClass* pSender, const char* sText);
    // Runs the held texts in order while the frame's work lasts.
    void RunHeldTexts();

    DelayedCmd m_PendingCmds[kNumPendingCmds];
    std::deque<HeldText> m_HeldTexts;
    size_t m_nHeldChars = 0;
    int m_nRunningSlot = -1;  // the slot whose command Update is running
    int m_nHeldBackSlot = -1;  // the first due slot the last pass held back

    // Counts one unit of work of the call under way; false once the budget
    // is spent (the first time with the console line).
    static bool SpendWork();
};
