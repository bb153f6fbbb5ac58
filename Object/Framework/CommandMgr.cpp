#include "Framework/CommandMgr.h"
#include "Framework/SavedCommands.h"

#include "Framework/BaseClass.h"
#include "Framework/RealToInt.h"
#include "Module/EngineInterface.h"
#include "Framework/TriggerMsgs.h"

#include <runtime/CrtRandom.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <runtime/PlainText.h>
#include <unordered_set>
#include <vector>

namespace {

CCommandMgr* s_pCommandMgr = nullptr;

// The call of ProcessCmd under way: how deep the texts run in it, whether
// its work ran out and the outermost text (named when the work runs out).
struct CommandCall {
    int nDepth = 0;
    bool bDropped = false;
    const char* sText = nullptr;
};
CommandCall s_Call;

// The work budget the texts draw on: one per frame (a new game time opens a
// new one) unless a console line holds one of its own.
struct WorkPool {
    int nLeft = 0;
    float fTime = 0.0f;
    bool bStarted = false;
    bool bOwn = false;  // a console line's: no refill at a new game time
};
WorkPool s_Pool;

void RefillForFrame()
{
    if (s_Pool.bOwn || !g_pEngine)
        return;
    const float fNow = g_pEngine->GetGameTime();
    if (!s_Pool.bStarted || fNow != s_Pool.fTime)
        s_Pool = WorkPool{CCommandMgr::kWorkBudget, fNow, true, false};
}

// The texts whose work ran out, and those held to a later frame, by hash:
// each is named on the console once.
constexpr size_t kMaxNamedTexts = 1024;
std::unordered_set<size_t> s_DroppedTexts;
std::unordered_set<size_t> s_HeldTextsNamed;

bool FirstNamingOf(std::unordered_set<size_t>& named, const char* sText)
{
    if (named.size() >= kMaxNamedTexts)
        named.clear();
    return named.insert(std::hash<std::string_view>{}(sText ? sText : "")).second;
}

bool FirstDropOf(const char* sText)
{
    return FirstNamingOf(s_DroppedTexts, sText);
}

// The first object of the name as its game object, or null (also for an
// empty name).
BaseClass* FirstObjectNamed(const std::string& sName)
{
    BaseClass* pObject = nullptr;
    if (!g_pEngine || sName.empty())
        return nullptr;
    if (const ObjListHandle hList = g_pEngine->ListObjectsNamed(sName.c_str())) {
        if (g_pEngine->GetObjectListCount(hList) > 0)
            pObject = g_pEngine->ObjectOf(g_pEngine->GetObjectListItem(hList, 0));
        g_pEngine->FreeObjectList(hList);
    }
    return pObject;
}

bool SameWord(const char* a, const char* b)
{
    return a && b && crt::CompareNoCase(a, b) == 0;
}

const char* Word(const CWordList& words, int i)
{
    return (i >= 0 && i < words.m_nWords && words.m_Words[i]) ? words.m_Words[i] : "";
}

// A word read as a real, narrowed to 32 bits (0 for no number).
float WordReal(const CWordList& words, int i)
{
    return static_cast<float>(crt::ReadDouble(Word(words, i), nullptr));
}

// A word read as an integer, held within 32 bits.
int32_t WordInt(const CWordList& words, int i)
{
    long long n = std::strtoll(Word(words, i), nullptr, 10);
    if (n > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

// The standard generator's result scaled to 0..1.
float RandomUnit()
{
    return static_cast<float>(crt::Rand()) * (1.0f / 32767.0f);
}

// A count saved as a real, truncated back to an integer within 32 bits.
int32_t RealToCount(float f)
{
    return RealToInt<int32_t>(f);
}

// The identifier as the refusal lists it: the delaying commands without an
// identifier leave it out, which shows as "NULL".
const char* TextOrNull(const std::string& s)
{
    return s.empty() ? "NULL" : s.c_str();
}

}  // namespace

// ---------------------------------------------------------------------------
// The command table

const CmdEntry CCommandMgr::s_ValidCmds[CCommandMgr::kNumValidCmds] = {
    {"LISTCOMMANDS", "Available Object Commands:", 1, &CCommandMgr::ProcessListCommands},
    {"MSG", "  MSG <object name(s)> <object msg>", 3, &CCommandMgr::ProcessMsg},
    {"RAND", "  RAND <cmd1 percent> <cmd1> <cmd2>", 4, &CCommandMgr::ProcessRand},
    {"RAND2", "  RAND2 <cmd1> <cmd2>", 3, &CCommandMgr::ProcessRandN<2>},
    {"RAND3", "  RAND3 <cmd1> <cmd2> <cmd3>", 4, &CCommandMgr::ProcessRandN<3>},
    {"RAND4", "  RAND4 <cmd1> <cmd2> <cmd3> <cmd4>", 5, &CCommandMgr::ProcessRandN<4>},
    {"RAND5", "  RAND5 <cmd1> <cmd2> <cmd3> <cmd4> <cmd5>", 6, &CCommandMgr::ProcessRandN<5>},
    {"RAND6", "  RAND6 <cmd1> <cmd2> <cmd3> <cmd4> <cmd5> <cmd6>", 7,
     &CCommandMgr::ProcessRandN<6>},
    {"RAND7", "  RAND7 <cmd1> <cmd2> <cmd3> <cmd4> <cmd5> <cmd6> <cmd7>", 8,
     &CCommandMgr::ProcessRandN<7>},
    {"RAND8", "  RAND8 <cmd1> <cmd2> <cmd3> <cmd4> <cmd5> <cmd6> <cmd7> <cmd8>", 9,
     &CCommandMgr::ProcessRandN<8>},
    {"REPEAT", "  REPEAT <min times> <max times> <min delay> <max delay> <cmd>", 6,
     &CCommandMgr::ProcessRepeat},
    {"REPEATID", "  REPEATID <cmd id> <min times> <max times> <min delay> <max delay> <cmd>", 7,
     &CCommandMgr::ProcessRepeatId},
    {"DELAY", "  DELAY <time> <cmd>", 3, &CCommandMgr::ProcessDelay},
    {"DELAYID", "  DELAYID <cmd id> <time> <cmd>", 4, &CCommandMgr::ProcessDelayId},
    {"LOOP", "  LOOP <min delay> <max delay> <cmd>", 4, &CCommandMgr::ProcessLoop},
    {"LOOPID", "  LOOPID <cmd id> <min delay> <max delay> <cmd>", 5, &CCommandMgr::ProcessLoopId},
    {"ABORT", "  ABORT <cmd id>", 2, &CCommandMgr::ProcessAbort},
};

// ---------------------------------------------------------------------------
// Slots and the manager's life

void DelayedCmd::Reset()
{
    *this = DelayedCmd{};
}

CCommandMgr::CCommandMgr()
{
    s_pCommandMgr = this;
    // A new game starts with a full budget and names every dropped text anew.
    s_Pool = WorkPool{};
    s_DroppedTexts.clear();
    s_HeldTextsNamed.clear();
}

CCommandMgr::~CCommandMgr()
{
    if (s_pCommandMgr == this)
        s_pCommandMgr = nullptr;
}

CCommandMgr* CCommandMgr::GetInstance()
{
    return s_pCommandMgr;
}

int CCommandMgr::CountPendingCmds() const
{
    int n = 0;
    for (const DelayedCmd& cmd : m_PendingCmds)
        n += cmd.InUse() ? 1 : 0;
    return n;
}

void CCommandMgr::ClearPendingCmds()
{
    for (DelayedCmd& cmd : m_PendingCmds)
        cmd.Reset();
    m_nHeldBackSlot = -1;
    m_HeldTexts.clear();
    m_nHeldChars = 0;
}

void CCommandMgr::ConsoleLine(const char* sFormat, ...)
{
    if (!g_pEngine || !sFormat)
        return;
    // vsnprintf cuts the text to the buffer and always terminates it.
    char sLine[kMaxConsoleLine + 1];
    va_list args;
    va_start(args, sFormat);
    crt::FormatTextV(sLine, sizeof(sLine), sFormat, args);
    va_end(args);
    g_pEngine->ConsolePrintf("%s", sLine);
}

// ---------------------------------------------------------------------------
// Recognising and running texts

bool CCommandMgr::CheckArgs(const CWordList& words, int nRequired)
{
    if (words.m_nWords == nRequired)
        return true;
    ConsoleLine("CCommandMgr::CheckArgs() ERROR!");
    ConsoleLine("%s command had %d arguments instead of the %d required!", Word(words, 0),
                words.m_nWords, nRequired);
    for (int i = 0; i < words.m_nWords; ++i)
        ConsoleLine("  Arg[%d] = '%s'", i, Word(words, i));
    return false;
}

bool CCommandMgr::IsValidCmd(const char* sText)
{
    if (!g_pEngine || !sText || !*sText)
        return false;
    CWordList words;
    WordListBegin(&words, sText);
    if (g_pEngine->Utility()->SplitWords(&words) != SPLIT_OK || words.m_nWords < 1)
        return false;
    for (const CmdEntry& entry : s_ValidCmds) {
        if (SameWord(Word(words, 0), entry.szCmdName))
            return CheckArgs(words, entry.nNumArgs);
    }
    return false;
}

int CCommandMgr::FrameWorkLeft()
{
    RefillForFrame();
    return s_Pool.nLeft;
}

bool CCommandMgr::SpendWork()
{
    if (s_Pool.nLeft > 0) {
        --s_Pool.nLeft;
        return true;
    }
    if (!s_Call.bDropped) {
        s_Call.bDropped = true;
        // A text that runs again and again (a loop) is named once.
        if (FirstDropOf(s_Call.sText))
            ConsoleLine(
            "CCommandMgr::ProcessCmd() WARNING! Too much work; the rest of '%.*s' is dropped!",
            kDroppedTextShown, s_Call.sText ? s_Call.sText : "");
    }
    return false;
}

bool CCommandMgr::ProcessCmd(BaseClass* pSender, const char* sText, int nSlot)
{
    if (!g_pEngine || !sText || !*sText)
        return false;
    // A text from outside (not a pending command's, not inside another
    // text) that finds the frame's work spent waits whole for the next
    // frame: one runaway text must not erase an unrelated one.
    if (s_Call.nDepth == 0 && nSlot < 0 && s_pCommandMgr && !s_Pool.bOwn &&
        FrameWorkLeft() <= 0) {
        if (s_pCommandMgr->HoldText(pSender, sText)) {
            if (FirstNamingOf(s_HeldTextsNamed, sText))
                ConsoleLine("CCommandMgr::ProcessCmd() WARNING! No work left this frame; '%.*s' "
                            "is held to the next frame.",
                            kDroppedTextShown, sText);
        } else if (FirstDropOf(sText)) {
            ConsoleLine("CCommandMgr::ProcessCmd() WARNING! Too many texts held; '%.*s' is "
                        "dropped!",
                        kDroppedTextShown, sText);
        }
        return true;
    }
    // Everything the outermost call sets off draws on the frame's budget.
    struct Level {
        explicit Level(const char* s)
        {
            if (s_Call.nDepth++ == 0) {
                s_Call = CommandCall{1, false, s};
                RefillForFrame();
            }
        }
        ~Level() { --s_Call.nDepth; }
    } level(sText);
    CWordList words;
    WordListBegin(&words, sText);
    for (;;) {
        const char* pBefore = words.m_pInput;
        uint32_t nResult = g_pEngine->Utility()->SplitWords(&words);
        if (nResult == SPLIT_END)
            break;
        if (nResult != SPLIT_OK) {
            // A statement the splitter could not hold is skipped; stop if
            // the splitter made no progress so that the loop always ends.
            if (words.m_pInput == pBefore)
                break;
            continue;
        }
        if (words.m_nWords < 1)
            continue;
        if (!SpendWork())
            break;
        for (int i = 0; i < kNumValidCmds; ++i) {
            const CmdEntry& entry = s_ValidCmds[i];
            if (!SameWord(Word(words, 0), entry.szCmdName) || !CheckArgs(words, entry.nNumArgs))
                continue;
            if (!entry.pProcessFn) {
                ConsoleLine("CCommandMgr::ProcessCmd() ERROR!");
                ConsoleLine("s_ValidCmds[%d].pProcessFn is Invalid!", i);
                return false;
            }
            entry.pProcessFn(s_pCommandMgr, pSender, words, nSlot);
        }
    }
    return true;
}

bool CCommandMgr::HoldText(BaseClass* pSender, const char* sText)
{
    const size_t nChars = std::strlen(sText);
    if (m_HeldTexts.size() >= kMaxHeldTexts || nChars > kMaxHeldChars - m_nHeldChars)
        return false;
    m_HeldTexts.push_back(HeldText{sText, pSender ? pSender->m_hObject : 0, {}});
    m_nHeldChars += nChars;
    return true;
}

void CCommandMgr::RunHeldTexts()
{
    while (!m_HeldTexts.empty() && FrameWorkLeft() > 0) {
        HeldText held = std::move(m_HeldTexts.front());
        m_HeldTexts.pop_front();
        m_nHeldChars -= std::min(m_nHeldChars, held.sText.size());
        BaseClass* pSender = held.hSender ? g_pEngine->ObjectOf(held.hSender) : nullptr;
        if (!held.hSender && !held.sSenderName.empty())
            pSender = FirstObjectNamed(held.sSenderName);
        ProcessCmd(pSender, held.sText.c_str(), -1);
    }
}

bool CCommandMgr::ProcessConsoleCmd(const char* sText)
{
    const WorkPool frame = s_Pool;
    s_Pool = WorkPool{kWorkBudget, frame.fTime, frame.bStarted, true};
    const bool bResult = ProcessCmd(nullptr, sText, -1);
    s_Pool = frame;
    return bResult;
}

// ---------------------------------------------------------------------------
// Handlers

bool CCommandMgr::ProcessListCommands(CCommandMgr* pMgr, BaseClass*, const CWordList&, int)
{
    if (!pMgr)
        return false;
    for (const CmdEntry& entry : s_ValidCmds)
        ConsoleLine("%s", entry.szSyntax);
    return true;
}

bool CCommandMgr::ProcessMsg(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words, int)
{
    if (!pMgr || words.m_nWords < 3)
        return false;
    const char* sNames = Word(words, 1);
    const char* sMessage = Word(words, 2);
    CWordList names;
    WordListBegin(&names, sNames);
    if (g_pEngine->Utility()->SplitWords(&names) != SPLIT_OK) {
        ConsoleLine("CCommandMgr::ProcessMsg() ERROR!");
        ConsoleLine("Could not parse object name(s) '%s'!", sNames);
        return false;
    }
    for (int i = 0; i < names.m_nWords && SpendWork(); ++i)
        SendTriggerTextByName(pSender, Word(names, i), sMessage);
    return true;
}

bool CCommandMgr::ProcessRand(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                              int nSlot)
{
    if (!pMgr || words.m_nWords < 4)
        return false;
    float fChance = WordReal(words, 1);
    if (!(fChance >= 0.001f && fChance <= 1.0f))
        return false;
    // The first command runs when the draw does not exceed the chance, so a
    // chance of 1 always runs it.
    float r = RandomUnit();
    return ProcessCmd(pSender, Word(words, fChance < r ? 3 : 2), nSlot);
}

template <int N>
bool CCommandMgr::ProcessRandN(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                               int nSlot)
{
    if (!pMgr || words.m_nWords < N + 1)
        return false;
    return ProcessCmd(pSender, Word(words, crt::Rand() % N + 1), nSlot);
}

bool CCommandMgr::QueueCommand(BaseClass* pSender, const char* sId, float fDelay, int32_t nMinTimes,
                               int32_t nMaxTimes, float fMinDelay, float fMaxDelay,
                               const char* sCommand, int nSlot)
{
    DelayedCmd cmd;
    cmd.fDelay = fDelay;
    cmd.fMinDelay = fMinDelay;
    cmd.fMaxDelay = fMaxDelay;
    cmd.nMinTimes = nMinTimes;
    cmd.nMaxTimes = nMaxTimes;
    cmd.sCommand = sCommand ? sCommand : "";
    cmd.sId = sId ? sId : "";
    if (pSender && g_pEngine)
        cmd.sObjectName = g_pEngine->GetNameOf(pSender->m_hObject);
    return AddDelayedCmd(cmd, nSlot);
}

bool CCommandMgr::ProcessDelay(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                               int nSlot)
{
    if (!pMgr || words.m_nWords < 3)
        return false;
    return pMgr->QueueCommand(pSender, nullptr, WordReal(words, 1), -1, -1, 0.0f, 0.0f,
                              Word(words, 2), nSlot);
}

bool CCommandMgr::ProcessDelayId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                 int nSlot)
{
    if (!pMgr || words.m_nWords < 4)
        return false;
    return pMgr->QueueCommand(pSender, Word(words, 1), WordReal(words, 2), -1, -1, 0.0f, 0.0f,
                              Word(words, 3), nSlot);
}

bool CCommandMgr::ProcessRepeat(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                int nSlot)
{
    if (!pMgr || words.m_nWords < 6)
        return false;
    return pMgr->QueueCommand(pSender, nullptr, 0.0f, WordInt(words, 1), WordInt(words, 2),
                              WordReal(words, 3), WordReal(words, 4), Word(words, 5), nSlot);
}

bool CCommandMgr::ProcessRepeatId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                  int nSlot)
{
    if (!pMgr || words.m_nWords < 7)
        return false;
    return pMgr->QueueCommand(pSender, Word(words, 1), 0.0f, WordInt(words, 2), WordInt(words, 3),
                              WordReal(words, 4), WordReal(words, 5), Word(words, 6), nSlot);
}

bool CCommandMgr::ProcessLoop(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                              int nSlot)
{
    if (!pMgr || words.m_nWords < 4)
        return false;
    return pMgr->QueueCommand(pSender, nullptr, 0.0f, -1, -1, WordReal(words, 1),
                              WordReal(words, 2), Word(words, 3), nSlot);
}

bool CCommandMgr::ProcessLoopId(CCommandMgr* pMgr, BaseClass* pSender, const CWordList& words,
                                int nSlot)
{
    if (!pMgr || words.m_nWords < 5)
        return false;
    return pMgr->QueueCommand(pSender, Word(words, 1), 0.0f, -1, -1, WordReal(words, 2),
                              WordReal(words, 3), Word(words, 4), nSlot);
}

bool CCommandMgr::ProcessAbort(CCommandMgr* pMgr, BaseClass*, const CWordList& words, int)
{
    if (!pMgr)
        return false;
    const char* sId = Word(words, 1);
    if (!*sId) {
        ConsoleLine("CCommandMgr::ProcessAbort() ERROR!");
        ConsoleLine("Invalid Command Id!");
        return false;
    }
    for (DelayedCmd& cmd : pMgr->m_PendingCmds) {
        if (cmd.InUse() && !cmd.sId.empty() && SameWord(cmd.sId.c_str(), sId)) {
            cmd.Reset();
            return true;
        }
    }
    ConsoleLine("CCommandMgr::ProcessAbort() WARNING!");
    ConsoleLine("Could not find command associated with id '%s'!", sId);
    return false;
}

// ---------------------------------------------------------------------------
// Pending commands

bool CCommandMgr::AddDelayedCmd(const DelayedCmd& cmd, int nSlot)
{
    // Negative (or not-a-number) delay and maximum delay, or no command; or
    // a delay that is no finite number ("inf", "nan" or a word past a
    // float's range): it would never run, and a save could not hold it.
    if ((!(cmd.fDelay >= 0.0f) && !(cmd.fMaxDelay >= 0.0f)) || cmd.sCommand.empty() ||
        !std::isfinite(cmd.fDelay) || !std::isfinite(cmd.fMinDelay) ||
        !std::isfinite(cmd.fMaxDelay) || !std::isfinite(cmd.fMaxDelay - cmd.fMinDelay)) {
        ConsoleLine("CCommandMgr::AddDelayedCmd() ERROR!");
        ConsoleLine("Invalid arguments:");
        ConsoleLine("  Delay %.2f", cmd.fDelay);
        ConsoleLine("  MinTimes %d", cmd.nMinTimes);
        ConsoleLine("  MaxTimes %d", cmd.nMaxTimes);
        ConsoleLine("  MinDelay %.2f", cmd.fMinDelay);
        ConsoleLine("  MaxDelay %.2f", cmd.fMaxDelay);
        // The command always comes from a word of the statement, so an empty
        // one is shown empty.
        ConsoleLine("  Command %s", cmd.sCommand.c_str());
        ConsoleLine("  Id %s", TextOrNull(cmd.sId));
        return false;
    }

    for (int i = 0; i < kNumPendingCmds; ++i) {
        // The slot being run stays its own, even when its command freed it.
        if (i == nSlot || i == m_nRunningSlot)
            continue;
        DelayedCmd& slot = m_PendingCmds[i];
        if (slot.InUse())
            continue;

        slot.Reset();
        if (cmd.nMaxTimes > 0) {
            slot.nMinTimes = cmd.nMinTimes;
            slot.nMaxTimes = cmd.nMaxTimes;
            int64_t nRange = int64_t{cmd.nMaxTimes} - cmd.nMinTimes + 1;
            int64_t nTimes;
            if (nRange == 0)
                nTimes = (crt::Rand() % 2) ? cmd.nMaxTimes : cmd.nMinTimes;
            else
                nTimes = cmd.nMinTimes + crt::Rand() % nRange;
            if (nTimes > std::numeric_limits<int32_t>::max())
                nTimes = std::numeric_limits<int32_t>::max();
            slot.nTimesLeft = static_cast<int32_t>(nTimes);
        }
        if (cmd.fMaxDelay > 0.0f) {
            slot.fMinDelay = cmd.fMinDelay;
            slot.fMaxDelay = cmd.fMaxDelay;
            slot.fDelay = cmd.fMinDelay + RandomUnit() * (cmd.fMaxDelay - cmd.fMinDelay);
        } else {
            slot.fDelay = cmd.fDelay;
        }
        slot.sId = cmd.sId;
        slot.sCommand = cmd.sCommand;
        slot.sObjectName = cmd.sObjectName;
        return true;
    }

    ConsoleLine("CCommandMgr::AddDelayedCmd() WARNING!");
    ConsoleLine("Pending command buffer overflow!");
    ConsoleLine("Could not delay command '%s'!", cmd.sCommand.c_str());
    ConsoleLine("Processing command now!");
    ProcessCmd(nullptr, cmd.sCommand.c_str(), -1);
    return false;
}

void CCommandMgr::Update()
{
    if (!g_pEngine)
        return;
    float fFrame = g_pEngine->GetFrameSeconds();
    // Texts held from an earlier frame come first.
    RunHeldTexts();
    // One pass over the slots in index order, from the first slot a spent
    // budget held back in the last pass (so that costly commands early in
    // the order cannot hold back later ones for good). A command queued by
    // one that runs in this pass is counted down in the same pass when it
    // took a slot later in the pass (so a DELAY 0 placed there runs this
    // frame), and from the next frame on otherwise.
    const int nFirst = m_nHeldBackSlot >= 0 ? m_nHeldBackSlot : 0;
    m_nHeldBackSlot = -1;
    for (int k = 0; k < kNumPendingCmds; ++k) {
        const int i = (nFirst + k) % kNumPendingCmds;
        DelayedCmd& slot = m_PendingCmds[i];
        if (!slot.InUse())
            continue;
        slot.fDelay -= fFrame;
        if (slot.fDelay > 0.0f)
            continue;
        // The frame's work is spent: the command stays due for the next.
        if (FrameWorkLeft() <= 0) {
            if (m_nHeldBackSlot < 0)
                m_nHeldBackSlot = i;
            continue;
        }

        BaseClass* pSender = FirstObjectNamed(slot.sObjectName);

        // The command may change or free its own slot while it runs, so it
        // runs from a copy of the text.
        std::string sCommand = slot.sCommand;
        m_nRunningSlot = i;
        ProcessCmd(pSender, sCommand.c_str(), i);
        m_nRunningSlot = -1;
        if (!slot.InUse())
            continue;  // aborted while it ran

        bool bAgain;
        if (slot.nTimesLeft >= 0) {
            bAgain = slot.nTimesLeft >= 2;
            --slot.nTimesLeft;
        } else {
            bAgain = true;
        }
        if (bAgain && slot.fMaxDelay > 0.0f)
            slot.fDelay = slot.fMinDelay + RandomUnit() * (slot.fMaxDelay - slot.fMinDelay);
        else
            slot.Reset();
    }
}

namespace {

// Bytes of one text as the engine's message holds it: a word of its length,
// then its characters.
size_t SavedTextSize(std::string_view s)
{
    return 2 + s.size();
}

// The stored form's texts of a slot, in their order.
std::array<std::string_view, CCommandMgr::kSavedSlotTexts> SlotTexts(const DelayedCmd& slot)
{
    return {slot.sCommand, slot.sId, slot.sObjectName};
}

}  // namespace

std::array<std::string, CCommandMgr::kSavedHeldTexts> CCommandMgr::HeldTextsSaved(
    const HeldText& held)
{
    return {held.sText, held.hSender && g_pEngine ? std::string(g_pEngine->GetNameOf(held.hSender))
                                                  : held.sSenderName};
}

size_t CCommandMgr::SavedSize() const
{
    size_t n = 0;
    for (const DelayedCmd& slot : m_PendingCmds) {
        n += kSavedSlotNumbers;
        for (std::string_view s : SlotTexts(slot))
            n += SavedTextSize(s);
    }
    n += 4;
    for (const HeldText& held : m_HeldTexts)
        for (const std::string& s : HeldTextsSaved(held))
            n += SavedTextSize(s);
    return n;
}

bool CCommandMgr::Save(MessageHandle hWrite, std::string* pWhy) const
{
    if (!g_pEngine || !hWrite)
        return true;
    // The first part that did not go in whole names why.
    std::string sWhy;
    const auto failed = [&](std::string sPart) {
        if (sWhy.empty())
            sWhy = std::move(sPart);
    };
    const auto write = [&](uint32_t nRefused, const char* sPart) {
        if (nRefused != 0)
            failed(std::string("the message refused ") + sPart + " at byte " +
                   std::to_string(g_pEngine->GetMessageLength(hWrite)));
    };
    const auto text = [&](std::string_view s, const std::string& sOf) {
        if (s.size() > kMaxSavedText)
            failed(sOf + " holds " + std::to_string(s.size()) + " characters, more than the " +
                   std::to_string(kMaxSavedText) + " a saved text holds");
        write(g_pEngine->WriteString(hWrite, std::string(s).c_str()), "a text");
    };
    static const char* const kSlotTexts[kSavedSlotTexts] = {"command", "id", "object name"};
    static_assert(kSavedSlotNumbers == 6 * sizeof(float));
    for (int i = 0; i < kNumPendingCmds; ++i) {
        const DelayedCmd& slot = m_PendingCmds[i];
        for (float f : {slot.fDelay, slot.fMinDelay, slot.fMaxDelay,
                        static_cast<float>(slot.nTimesLeft), static_cast<float>(slot.nMinTimes),
                        static_cast<float>(slot.nMaxTimes)})
            write(g_pEngine->WriteFloat(hWrite, f), "a number");
        const auto texts = SlotTexts(slot);
        for (int k = 0; k < kSavedSlotTexts; ++k)
            text(texts[k], std::string("the ") + kSlotTexts[k] + " of delayed command " +
                               std::to_string(i + 1));
    }
    // Appended: the texts held to the next frame, each with its sender's
    // name, so that a save between two frames keeps them.
    write(g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_HeldTexts.size())), "a count");
    for (size_t i = 0; i < m_HeldTexts.size(); ++i)
        for (const std::string& s : HeldTextsSaved(m_HeldTexts[i]))
            text(s, "held text " + std::to_string(i + 1));
    if (pWhy)
        *pWhy = sWhy;
    return sWhy.empty();
}

namespace {

// Reads the stored form (CommandMgr.h) into onSlot(slot) for each pending
// slot and onHeld(text, sender's name) for each held text, which keeps it
// when the bounds of HoldText allow.
template <class OnSlot, class OnHeld>
void ReadSavedCommands(MessageHandle hRead, OnSlot onSlot, OnHeld onHeld)
{
    if (!g_pEngine || !hRead)
        return;
    std::vector<char> text(CCommandMgr::kMaxSavedText + 1);
    const auto read = [&]() -> std::string {
        const uint32_t n =
            g_pEngine->ReadString(hRead, text.data(), static_cast<uint32_t>(text.size()));
        return std::string(text.data(), strnlen(text.data(), n));
    };
    for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i) {
        DelayedCmd slot;
        slot.fDelay = g_pEngine->ReadFloat(hRead);
        slot.fMinDelay = g_pEngine->ReadFloat(hRead);
        slot.fMaxDelay = g_pEngine->ReadFloat(hRead);
        slot.nTimesLeft = RealToCount(g_pEngine->ReadFloat(hRead));
        slot.nMinTimes = RealToCount(g_pEngine->ReadFloat(hRead));
        slot.nMaxTimes = RealToCount(g_pEngine->ReadFloat(hRead));
        slot.sCommand = read();
        slot.sId = read();
        slot.sObjectName = read();
        if (!slot.InUse())
            slot.Reset();
        onSlot(i, std::move(slot));
    }
    if (g_pEngine->GetMessageBytesLeft(hRead) < 4)
        return;
    const uint32_t nHeld = g_pEngine->ReadDWord(hRead);
    for (uint32_t i = 0; i < nHeld && i < CCommandMgr::kMaxHeldTexts; ++i) {
        if (g_pEngine->GetMessageBytesLeft(hRead) < 4)
            break;
        const std::string sText = read();
        const std::string sSender = read();
        onHeld(sText, sSender);
    }
}

}  // namespace

void CCommandMgr::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return;
    // The held texts, when the block has them; the bounds of HoldText hold
    // here too.
    m_HeldTexts.clear();
    m_nHeldChars = 0;
    ReadSavedCommands(
        hRead, [this](int nSlot, DelayedCmd&& slot) { m_PendingCmds[nSlot] = std::move(slot); },
        [this](const std::string& sText, const std::string& sSender) {
            const size_t nChars = sText.size();
            if (nChars == 0 || nChars > kMaxHeldChars - m_nHeldChars)
                return;
            m_HeldTexts.push_back(HeldText{sText, 0, sSender});
            m_nHeldChars += nChars;
        });
}

bool SavedCommandsEnd(const uint8_t* pData, size_t nLength, size_t* pEnd, std::string* pWhy)
{
    const auto refuse = [pWhy](std::string sWhy) {
        if (pWhy)
            *pWhy = std::move(sWhy);
        return false;
    };
    const auto pastEnd = [&] {
        return refuse("does not end where its length says: its commands run past its " +
                      std::to_string(nLength) + " bytes");
    };
    if (!pData && nLength != 0)
        return pastEnd();
    // A little-endian 32-bit word at an offset the caller checked.
    const auto word = [pData](size_t nAt) {
        return static_cast<uint32_t>(pData[nAt]) | static_cast<uint32_t>(pData[nAt + 1]) << 8 |
               static_cast<uint32_t>(pData[nAt + 2]) << 16 |
               static_cast<uint32_t>(pData[nAt + 3]) << 24;
    };
    size_t at = 0;
    // A text: a 16-bit length and that many characters, inside the bytes.
    const auto text = [&] {
        if (nLength - at < 2)
            return false;
        const size_t n = static_cast<size_t>(pData[at] | pData[at + 1] << 8);
        if (nLength - at - 2 < n)
            return false;
        at += 2 + n;
        return true;
    };
    for (int i = 0; i < CCommandMgr::kNumPendingCmds; ++i) {
        if (nLength - at < CCommandMgr::kSavedSlotNumbers)
            return pastEnd();
        // A slot's delays and counts are numbers: one that is not would
        // never run (or run at every frame) after the load.
        for (size_t k = 0; k < CCommandMgr::kSavedSlotNumbers; k += 4) {
            const uint32_t nBits = word(at + k);
            float f = 0.0f;
            std::memcpy(&f, &nBits, sizeof f);
            if (!std::isfinite(f))
                return refuse("holds a number that is not finite in its delayed command " +
                              std::to_string(i + 1) + " (byte " + std::to_string(at + k) + ")");
        }
        at += CCommandMgr::kSavedSlotNumbers;
        for (int k = 0; k < CCommandMgr::kSavedSlotTexts; ++k)
            if (!text())
                return pastEnd();
    }
    // The held texts: the form before them ends here.
    if (nLength - at >= 4) {
        const uint32_t nHeld = word(at);
        at += 4;
        if (nHeld > CCommandMgr::kMaxHeldTexts)
            return refuse("holds " + std::to_string(nHeld) + " held texts, more than the " +
                          std::to_string(CCommandMgr::kMaxHeldTexts) + " the game holds");
        for (uint32_t i = 0; i < nHeld * CCommandMgr::kSavedHeldTexts; ++i)
            if (!text())
                return pastEnd();
    }
    *pEnd = at;
    return true;
}
