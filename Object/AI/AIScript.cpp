#include "AI/AIScript.h"

#include "AI/AIBase.h"
#include "AI/AIBaseTasks.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <ObjectBank.h>

namespace {

// The fewest bytes a stored command and a stored script take: a command is
// a word, a dword and a byte plus two bytes per argument (and the script's
// byte that marks the current one); a script is its owner, flags and count
// and the parked-task byte.
constexpr uint32_t kMinCmdBytes = 2 + 4 + 1 + 1;
constexpr uint32_t kMinArgBytes = 2;
constexpr uint32_t kMinScriptBytes = 4 + 4 + 4 + 1;

}  // namespace

void* CAIScriptPooled::operator new(std::size_t nBytes) noexcept
{
    return PoolAlloc(static_cast<uint32_t>(nBytes));
}

void CAIScriptPooled::operator delete(void* pMemory, std::size_t nBytes) noexcept
{
    PoolFree(pMemory, static_cast<uint32_t>(nBytes));
}

// ---------------------------------------------------------------------------
// CAIScriptCmd

CAIScriptCmd::CAIScriptCmd()
    : m_nCmd(AICMD_NONE),
      m_nArgs(0),
      m_bEnabled(1),
      m_pPrev(this),
      m_pNext(this)
{
}

bool CAIScriptCmd::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return false;
    const int nArgs = m_nArgs < 0 ? 0 : (m_nArgs > kAIScriptMaxArgs ? kAIScriptMaxArgs : m_nArgs);
    g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_nCmd));
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(nArgs));
    for (int i = nArgs - 1; i >= 0; --i)
        g_pEngine->WriteString(hWrite, m_sArgs[i]);
    g_pEngine->WriteByte(hWrite, static_cast<uint8_t>(m_bEnabled));
    return true;
}

bool CAIScriptCmd::Load(MessageHandle hRead)
{
    if (!g_pEngine || !hRead)
        return false;
    m_nCmd = g_pEngine->ReadWord(hRead);
    const uint32_t nArgs = g_pEngine->ReadDWord(hRead);
    if (nArgs > static_cast<uint32_t>(kAIScriptMaxArgs) ||
        nArgs * kMinArgBytes + 1 > g_pEngine->GetMessageBytesLeft(hRead)) {
        m_nArgs = 0;
        return false;
    }
    m_nArgs = static_cast<int32_t>(nArgs);
    for (int i = m_nArgs - 1; i >= 0; --i)
        m_sArgs[i] = ReadSavedCString(hRead);
    m_bEnabled = g_pEngine->ReadByte(hRead);
    return true;
}

// ---------------------------------------------------------------------------
// CAIScript

CAIScript::CAIScript()
    : m_pAI(nullptr),
      m_nFlags(0),
      m_nCmds(0),
      m_pCurCmd(&m_Cmds),
      m_pTask(nullptr),
      m_pPrevScript(nullptr),
      m_pNextScript(nullptr),
      m_bStarted(0)
{
}

CAIScript::~CAIScript()
{
    Clear();
}

CAIScriptCmd* CAIScript::AddCommand(int32_t nCmd, const char* const* ppWords, int nWords,
                                    int nEnabled)
{
    auto* pCmd = new CAIScriptCmd();
    if (!pCmd)
        return nullptr;
    pCmd->m_nCmd = nCmd;
    pCmd->m_bEnabled = nEnabled;
    const int nKeep = nWords < 0 ? 0 : (nWords > kAIScriptMaxArgs ? kAIScriptMaxArgs : nWords);
    for (int i = 0; i < nKeep; ++i)
        pCmd->m_sArgs[i] = ppWords[i];
    pCmd->m_nArgs = nKeep;
    pCmd->m_pPrev = m_Cmds.m_pPrev;
    pCmd->m_pNext = &m_Cmds;
    m_Cmds.m_pPrev->m_pNext = pCmd;
    m_Cmds.m_pPrev = pCmd;
    ++m_nCmds;
    return pCmd;
}

void CAIScript::Clear()
{
    CAIScriptCmd* p = m_Cmds.m_pNext;
    while (p != &m_Cmds) {
        CAIScriptCmd* pNext = p->m_pNext;
        delete p;
        p = pNext;
    }
    m_Cmds.m_pPrev = m_Cmds.m_pNext = &m_Cmds;
    m_pCurCmd = &m_Cmds;
    m_nCmds = 0;
    delete m_pTask;
    m_pTask = nullptr;
}

bool CAIScript::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return false;
    g_pEngine->WriteObject(hWrite, m_pAI ? m_pAI->m_hObject : 0);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nFlags));
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_nCmds));
    for (const CAIScriptCmd* p = m_Cmds.m_pNext; p != &m_Cmds; p = p->m_pNext) {
        p->Save(hWrite);
        g_pEngine->WriteByte(hWrite, p == m_pCurCmd ? 1 : 0);
    }
    g_pEngine->WriteByte(hWrite, m_pTask ? 1 : 0);
    if (m_pTask) {
        g_pEngine->WriteWord(hWrite, static_cast<uint16_t>(m_pTask->GetType()));
        m_pTask->Save(hWrite, 0);
    }
    return true;
}

bool CAIScript::Load(MessageHandle hRead, CAIBase* pOwner)
{
    if (!g_pEngine || !hRead || !pOwner)
        return false;
    const ObjHandle hOwner = g_pEngine->ReadObject(hRead);
    if (hOwner != pOwner->m_hObject)
        return false;
    m_pAI = pOwner;
    m_nFlags = static_cast<int32_t>(g_pEngine->ReadDWord(hRead));
    const uint32_t nCmds = g_pEngine->ReadDWord(hRead);
    if (static_cast<uint64_t>(nCmds) * kMinCmdBytes + 1 > g_pEngine->GetMessageBytesLeft(hRead))
        return false;
    for (uint32_t i = 0; i < nCmds; ++i) {
        CAIScriptCmd* pCmd = AddCommand(AICMD_NONE, nullptr, 0, 1);
        if (!pCmd || !pCmd->Load(hRead))
            return false;
        if (g_pEngine->ReadByte(hRead) == 1)
            m_pCurCmd = pCmd;
    }
    if (g_pEngine->ReadByte(hRead) == 1) {
        const int32_t nType = g_pEngine->ReadWord(hRead);
        m_pTask = pOwner->CreateTask(nType);
        if (!m_pTask || m_pTask->GetType() != nType || !m_pTask->Load(hRead, 0) ||
            (m_pTask->m_pAI != pOwner && m_pTask->m_pAI != nullptr))
            return false;
    }
    return true;
}

uint32_t AIScriptMinBytes()
{
    return kMinScriptBytes;
}

// ---------------------------------------------------------------------------
// CAIScriptQueue

void CAIScriptQueue::AddTail(CAIScript* pScript)
{
    InsertBefore(pScript, nullptr);
}

void CAIScriptQueue::InsertBefore(CAIScript* pScript, CAIScript* pBefore)
{
    pScript->m_pNextScript = pBefore;
    pScript->m_pPrevScript = pBefore ? pBefore->m_pPrevScript : m_pLast;
    if (pScript->m_pPrevScript)
        pScript->m_pPrevScript->m_pNextScript = pScript;
    else
        m_pFirst = pScript;
    if (pBefore)
        pBefore->m_pPrevScript = pScript;
    else
        m_pLast = pScript;
}

void CAIScriptQueue::Unlink(CAIScript* pScript)
{
    if (pScript->m_pPrevScript)
        pScript->m_pPrevScript->m_pNextScript = pScript->m_pNextScript;
    else if (m_pFirst == pScript)
        m_pFirst = pScript->m_pNextScript;
    if (pScript->m_pNextScript)
        pScript->m_pNextScript->m_pPrevScript = pScript->m_pPrevScript;
    else if (m_pLast == pScript)
        m_pLast = pScript->m_pPrevScript;
    pScript->m_pPrevScript = pScript->m_pNextScript = nullptr;
}

bool CAIScriptQueue::Contains(const CAIScript* pScript) const
{
    for (const CAIScript* p = m_pFirst; p; p = p->m_pNextScript)
        if (p == pScript)
            return true;
    return false;
}
