// The server shell's saved games and player carry-over files ("player.sav",
// "playerinit.sav"), single player only. A file is written whole or not at
// all (the engine's WriteDiskFile), so a failed save leaves the old one; a load checks the whole file before the running
// world changes (see SaveFiles.h for the formats).
#include "Framework/SaveGuard.h"
#include "Level/Camera.h"
#include "Player/Player.h"
#include "AI/PathMgr.h"
#include "Shell/GameClient.h"
#include "Shell/SaveFiles.h"
#include "Shell/ServerShell.h"
#include "runtime/CrtRandom.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSaveTextSize = 257;  // file name and title, terminator included
// The delayed commands are written into a message of this size, or of
// their own size when they take more (long texts in all 100 slots, held
// texts), up to kMaxSaveCommandsSize.
constexpr uint32_t kCommandBlockSize = 56400;
constexpr float kProgressLoading = 50.0f;
constexpr float kProgressLoaded = 75.0f;
constexpr uint32_t kSaveObjectsGame = 1;
constexpr const char* kPlayerInitFile = "playerinit.sav";

void SendToClient(EngineServer* pServer, ClientHandle hClient, uint8_t nId)
{
    if (const MessageHandle hMsg = pServer->BeginClientMessage(hClient, nId))
        pServer->FinishMessage(hMsg);
}

void AppendBlock(std::vector<uint8_t>& out, const uint8_t* pData, uint32_t nLength)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(nLength >> (8 * i)));
    out.insert(out.end(), pData, pData + nLength);
}

// A write stream into memory (the engine's object writer fills it). It
// takes nothing that would make the file larger than a saved game may be,
// and keeps the size that write asked for.
class MemoryWriteStream final : public CEngineStream {
public:
    explicit MemoryWriteStream(std::vector<uint8_t>* pOut)
        : m_pOut(pOut)
    {
    }
    ~MemoryWriteStream() override = default;
    uint32_t Length() override { return static_cast<uint32_t>(m_pOut->size()); }
    uint32_t Tell() override { return static_cast<uint32_t>(m_pOut->size()); }
    uint32_t Seek(uint32_t) override { return 1; }
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void* pData, uint32_t nBytes) override
    {
        if (!pData)
            return 0;
        if (m_pOut->size() + nBytes > kMaxSaveFileSize) {
            m_nRefusedSize = std::max<uint64_t>(m_nRefusedSize, m_pOut->size() + nBytes);
            return 0;
        }
        const auto* p = static_cast<const uint8_t*>(pData);
        m_pOut->insert(m_pOut->end(), p, p + nBytes);
        return nBytes;
    }
    void Release() override {}
    // The size of the file a refused write would have made, 0 for none.
    uint64_t RefusedSize() const { return m_nRefusedSize; }

private:
    std::vector<uint8_t>* m_pOut;
    uint64_t m_nRefusedSize = 0;
};

// A name a client gave, fit for the console: every byte that is not a
// printable character shown as '?'.
std::string PrintableName(const char* sName)
{
    std::string s = sName;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return s;
}

// Every active object into the bytes -> false when the engine or an object
// failed, or when the file would be larger than a saved game may be (*pWhy,
// when given, then says so; the engine says its own reasons on the console).
bool WriteObjects(EngineServer* pServer, ObjListHandle hList, uint32_t dwFlags,
                  std::vector<uint8_t>* pOut, std::string* pWhy = nullptr)
{
    MemoryWriteStream stream(pOut);
    const uint32_t r = pServer->WriteObjectsToStream(&stream, hList, nullptr, dwFlags);
    pServer->FreeObjectList(hList);
    if (pWhy != nullptr && stream.RefusedSize() != 0)
        *pWhy = "it would take " + std::to_string(stream.RefusedSize()) +
                " bytes, past a saved game's file-size limit of " +
                std::to_string(kMaxSaveFileSize) + " bytes";
    return r == 0;
}

}  // namespace

void CServerShell::SaveGame(ClientHandle hClient, MessageHandle hRead)
{
    if (!m_pServer)
        return;
    char sName[kSaveTextSize] = "", sTitle[kSaveTextSize] = "";
    m_pServer->ReadString(hRead, sName, sizeof sName);
    m_pServer->ReadString(hRead, sTitle, sizeof sTitle);
    auto fail = [&](const char* sWhy) { FailSave(sWhy); };
    std::string sPath;
    if (!ResolveSaveName(sName, &sPath)) {
        fail("the file name is refused");
        return;
    }
    if (!WorldRuns()) {
        fail("no world runs");
        return;
    }
    SaveGameHeader header;
    header.m_nDifficulty = static_cast<uint32_t>(m_nDifficulty);
    header.m_sWorld = static_cast<const char*>(m_sWorldName);
    header.m_sTitle = sTitle;
    header.m_nTime = static_cast<uint32_t>(std::time(nullptr));
    header.m_nStartLevel = m_pServer->ReadDWord(hRead);
    const uint32_t nRandomState = crt::GlobalRandom().State();
    std::vector<uint8_t> file = BuildSaveHeader(header);

    // Block 1: the rest of the request.
    std::vector<uint8_t> clientData(m_pServer->GetMessageBytesLeft(hRead));
    if (!clientData.empty())
        m_pServer->ReadData(hRead, clientData.data(), static_cast<uint32_t>(clientData.size()));
    AppendBlock(file, clientData.data(), static_cast<uint32_t>(clientData.size()));
    // Block 2: the delayed commands, in a message of kCommandBlockSize bytes
    // or, when they take more, of their size: the block holds them whole.
    const size_t nCmds = m_CmdMgr.SavedSize();
    const std::string sKept = "'" + sPath + "' is not saved, the old file is kept: ";
    const std::string sCmds =
        sKept + "its " + std::to_string(nCmds) + " bytes of delayed commands ";
    // The block holds the random generator's state after them.
    if (nCmds > kMaxSavedCommandsPart) {
        fail((sCmds + "are more than the " + std::to_string(kMaxSavedCommandsPart) +
              " a saved game holds")
                 .c_str());
        return;
    }
    MessageHandle hCmds = 0;
    if (m_pServer->Utility()->NewMessage(
            &hCmds, static_cast<uint32_t>(std::max<size_t>(kCommandBlockSize, nCmds))) != 0 ||
        !hCmds) {
        fail((sCmds + "found no memory").c_str());
        return;
    }
    std::string sNotWhole;
    const bool bWhole = m_CmdMgr.Save(hCmds, &sNotWhole);
    std::vector<uint8_t> cmds(m_pServer->GetMessageLength(hCmds));
    m_pServer->ResetReadPos(hCmds);
    if (!cmds.empty())
        m_pServer->ReadData(hCmds, cmds.data(), static_cast<uint32_t>(cmds.size()));
    m_pServer->ReleaseMessage(hCmds);
    if (!bWhole || cmds.size() != nCmds) {
        if (sNotWhole.empty())
            sNotWhole = std::to_string(cmds.size()) + " bytes were written of the " +
                        std::to_string(nCmds) + " counted";
        fail((sCmds + "could not be written whole (" + sNotWhole + ")").c_str());
        return;
    }
    // Appended after the manager's part (outside its message, so it always
    // fits): the game's random generator as it stands.
    AppendRandomState(&cmds, nRandomState);
    AppendBlock(file, cmds.data(), static_cast<uint32_t>(cmds.size()));
    // Block 3: the player's restart file, when there is one.
    std::vector<uint8_t> playerInit;
    if (!ReadDiskFile(m_pServer, kPlayerInitFile, kMaxSaveFileSize, &playerInit))
        playerInit.clear();
    AppendBlock(file, playerInit.data(), static_cast<uint32_t>(playerInit.size()));
    // Block 4: the path graph the level's world file built (its path points
    // are gone, and a load does not read the level's objects).
    std::vector<uint8_t> graph;
    g_PathMgr.SaveGraph(&graph);
    AppendBlock(file, graph.data(), static_cast<uint32_t>(graph.size()));
    // Block 5: every object of the world, the active ones and then those
    // asleep (a mission text, a trigger waiting to be touched): a load
    // brings back only what the file holds.
    const ObjListHandle hList = m_pServer->NewObjectList();
    for (ObjHandle h = m_pServer->NextActiveObject(0); h; h = m_pServer->NextActiveObject(h))
        m_pServer->AppendToObjectList(hList, h);
    for (ObjHandle h = m_pServer->NextInactiveObject(0); h; h = m_pServer->NextInactiveObject(h))
        m_pServer->AppendToObjectList(hList, h);
    std::string sTooLarge;
    if (!WriteObjects(m_pServer, hList, kSaveObjectsGame, &file, &sTooLarge)) {
        fail((sKept +
              (sTooLarge.empty() ? std::string("its objects could not be written") : sTooLarge))
                 .c_str());
        return;
    }
    const uint32_t nSum = SaveChecksum(file.data(), file.size(), true);
    for (int i = 0; i < 4; ++i)
        file[kSaveChecksumOffset + i] = static_cast<uint8_t>(nSum >> (8 * i));

    // Only a file that reached the disk whole replaces the old one.
    if (!WriteDiskFile(m_pServer, sPath.c_str(), file)) {
        fail("the file could not be written; the old one is kept");
        return;
    }
    SendToClient(m_pServer, hClient, SMSG_GAME_SAVED);
}

void CServerShell::FailSave(const char* sWhy, ClientHandle hClient)
{
    if (m_pServer)
        m_pServer->ConsolePrintf("SaveGame Error: %s", sWhy);
    SendWorldError(hClient, WORLDERR_PLAYER_SAVE);
}

void CServerShell::RefuseLoad(ClientHandle hClient, MessageHandle hRead, const char* sWhy)
{
    if (!m_pServer)
        return;
    char sName[kSaveTextSize] = "";
    m_pServer->ReadString(hRead, sName, sizeof sName);
    m_pServer->ConsolePrintf("LoadGame Error: '%s' %s", PrintableName(sName).c_str(), sWhy);
    SendToClient(m_pServer, hClient, SMSG_LOAD_ERROR);
}

void CServerShell::LoadGame(ClientHandle hClient, MessageHandle hRead)
{
    if (!m_pServer)
        return;
    m_bHasMaxima = 0;
    char sName[kSaveTextSize] = "";
    m_pServer->ReadString(hRead, sName, sizeof sName);
    // Every refusal names the file and says why on the console, and the
    // client hears of it (the version's refusal with a message of its own).
    auto refuse = [&](const char* sFile, const std::string& sWhy, uint8_t nId = SMSG_LOAD_ERROR) {
        m_pServer->ConsolePrintf("LoadGame Error: '%s' %s", sFile, sWhy.c_str());
        SendToClient(m_pServer, hClient, nId);
    };
    std::string sPath, sWhy;
    if (!ResolveSaveName(sName, &sPath)) {
        refuse(PrintableName(sName).c_str(), "is no name a saved game may have");
        return;
    }
    std::vector<uint8_t> bytes;
    if (!ReadDiskFile(m_pServer, sPath.c_str(), kMaxSaveFileSize, &bytes, &sWhy)) {
        refuse(sPath.c_str(), sWhy);
        return;
    }
    CheckedSave save;
    const SaveCheck check = CheckSaveBytes(bytes, &save, &sWhy);
    if (check != SaveCheck::Ok) {
        refuse(sPath.c_str(), sWhy,
               check == SaveCheck::BadVersion ? SMSG_LOAD_VERSION_ERROR : SMSG_LOAD_ERROR);
        return;
    }
    // The engine's own check of the objects (which says on the console
    // where they fail) also names the class of the object the client's
    // entry restores as the client's player: any object but a player of the
    // class this game gives its clients would become the client's player and
    // leave it unable to play.
    MemoryReadStream objects(bytes.data() + save.m_nObjectsAt, bytes.size() - save.m_nObjectsAt);
    ClassHandle hClientClass = 0;
    // The stream check's own reason goes on the refusal's line, where the
    // player who asked for the load reads it.
    char sStreamWhy[256] = "";
    auto damaged = [&](const char* sWhat) {
        std::string sLine = std::string("is damaged: ") + sWhat;
        if (sStreamWhy[0] != '\0')
            sLine += std::string(" (") + sStreamWhy + ")";
        return sLine;
    };
    if (m_pServer->Utility()->CheckObjectStream(&objects, &hClientClass, sStreamWhy,
                                                sizeof sStreamWhy) != 0) {
        refuse(sPath.c_str(), damaged("its saved objects do not hold together"));
        return;
    }
    if (!g_PathMgr.CheckGraph(save.m_PathGraph.data(), save.m_PathGraph.size())) {
        refuse(sPath.c_str(), "is damaged: its path graph does not hold together");
        return;
    }
    if (hClientClass != 0 && hClientClass != m_pServer->FindClass(ClientPlayerClass())) {
        refuse(sPath.c_str(), std::string("names an object of class '") +
                                  m_pServer->GetClassName(hClientClass) +
                                  "' as the client's player, not a '" + ClientPlayerClass() +
                                  "'");
        return;
    }
    if (!save.m_PlayerInit.empty()) {
        MemoryReadStream player(save.m_PlayerInit.data() + kPlayerFileHeaderSize,
                                save.m_PlayerInit.size() - kPlayerFileHeaderSize);
        if (m_pServer->Utility()->CheckObjectStream(&player, nullptr, sStreamWhy,
                                                    sizeof sStreamWhy) != 0) {
            refuse(sPath.c_str(), damaged("its player restart file does not hold together"));
            return;
        }
    }

    m_nDifficulty = static_cast<int32_t>(save.m_Header.m_nDifficulty);
    m_nStartLevel = static_cast<int32_t>(save.m_Header.m_nStartLevel);
    const CString sRunningWorld = m_sWorldName;
    m_sWorldName = save.m_Header.m_sWorld.c_str();
    m_pLoadingGame = this;
    if (const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_LOAD_PROGRESS)) {
        m_pServer->WriteFloat(hMsg, kProgressLoading);
        m_pServer->FinishMessage(hMsg);
    }
    if (m_pServer->LoadLevel(m_sWorldName, LOADLEVEL_NOOBJECTS) != 0) {
        m_pLoadingGame = nullptr;
        const CString sWorld = m_sWorldName;
        ForgetFailedWorld(sRunningWorld);
        SendWorldError(0, WORLDERR_LOAD_FAILED);
        m_pServer->ConsolePrintf("Start World Error: Couldn't Load world '%s'",
                                 static_cast<const char*>(sWorld));
        return;
    }
    // The saved graph replaces the empty one the world start built, before
    // the objects that name its nodes come back.
    g_PathMgr.RestoreGraph(save.m_PathGraph.data(), save.m_PathGraph.size());
    if (const MessageHandle hMsg = m_pServer->BeginClientMessage(hClient, SMSG_LOAD_PROGRESS)) {
        m_pServer->WriteFloat(hMsg, kProgressLoaded);
        m_pServer->FinishMessage(hMsg);
    }
    MessageHandle hCmds = 0;
    if (m_pServer->Utility()->NewMessage(
            &hCmds, std::max<uint32_t>(1, static_cast<uint32_t>(save.m_Commands.size()))) == 0 &&
        hCmds) {
        m_pServer->WriteData(hCmds, save.m_Commands.data(),
                             static_cast<uint32_t>(save.m_Commands.size()));
        m_pServer->ResetReadPos(hCmds);
        m_CmdMgr.Load(hCmds);
        m_pServer->ReleaseMessage(hCmds);
    }
    if (!save.m_PlayerInit.empty())
        WriteDiskFile(m_pServer, kPlayerInitFile, save.m_PlayerInit);
    objects.Seek(0);
    BeginSaveGuardLoad();
    // The engine's reason (an object that refused its record, or read a
    // number that is not one from it) goes on the refusal's line.
    char sRestoreWhy[256] = "";
    bool bOk = m_pServer->ReadObjectsFromStream(&objects, nullptr, kSaveObjectsGame, sRestoreWhy,
                                                sizeof sRestoreWhy) == 0;
    m_bRestorePlayer = bOk ? 1 : 0;
    bOk = bOk && m_pServer->StartLevel() == 0;
    m_pLoadingGame = nullptr;
    if (!bOk) {
        // An object refused its record (one with a damaged save guard
        // among them): the level starts again from its level file, as a
        // fresh start of the world would.
        std::string sWhy = sRestoreWhy;
        if (FirstSaveGuardMismatch()[0] != '\0')
            sWhy += std::string(sWhy.empty() ? "" : "; ") + "a save guard is damaged (" +
                    FirstSaveGuardMismatch() + ")";
        refuse(sPath.c_str(), std::string("holds objects of world '") +
                                  static_cast<const char*>(m_sWorldName) +
                                  "' that could not be restored" +
                                  (sWhy.empty() ? std::string() : " (" + sWhy + ")"));
        m_bRestorePlayer = 0;
        if (m_pServer->LoadLevel(m_sWorldName, LOADLEVEL_NORMAL) == 0)
            m_pServer->StartLevel();
        else
            m_sWorldName = CString();  // what runs is no world a save may hold
        return;
    }
    // The world's start seeded the generator afresh; the game goes on from
    // the saved state, so its random choices are those of the unsaved game.
    if (save.m_Header.m_bHasRandom)
        crt::GlobalRandom().Seed(save.m_Header.m_nRandomState);
    SendLargeMessage(0, SMSG_GAME_LOADED, save.m_ClientData.data(),
                     static_cast<uint32_t>(save.m_ClientData.size()), 0x80);
}

bool CServerShell::SavePlayer(const char* sFile)
{
    if (!m_pServer || !IsSinglePlayer() || !sFile)
        return false;
    CPlayer* pPlayer = GetFirstPlayer();
    if (!pPlayer)
        return false;
    if (pPlayer->m_bPlayingAsBobby) {
        if (pPlayer->m_pClient)
            pPlayer->m_pClient->m_GivenTalents.RemoveAll();
        if (const ClientHandle hClient = pPlayer->GetClient())
            SendToClient(m_pServer, hClient, SMSG_CLEAR_TALENTS);
    }
    pPlayer->m_sClueItem = "";
    pPlayer->m_sClueModel = "";
    pPlayer->m_sClueSkin = "";
    std::vector<uint8_t> file = {static_cast<uint8_t>(SAVEGAME_MAGIC & 0xFF),
                                 static_cast<uint8_t>(SAVEGAME_MAGIC >> 8)};
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(SAVEGAME_VERSION >> (8 * i)));
    const ObjListHandle hList = m_pServer->NewObjectList();
    m_pServer->AppendToObjectList(hList, pPlayer->m_hObject);
    if (!WriteObjects(m_pServer, hList, 0, &file))
        return false;
    return WriteDiskFile(m_pServer, sFile, file);
}

bool CServerShell::SavePlayerRestartInfo()
{
    if (IsSinglePlayer() && !m_bUsePlayerInit && !SavePlayer(kPlayerInitFile)) {
        SendWorldError(0, WORLDERR_PLAYER_SAVE);
        if (m_pServer)
            m_pServer->ConsolePrintf("SavePlayerRestartInfo Error : Couldn't save the player");
        return false;
    }
    m_bRestorePlayer = 0;
    return true;
}

bool CServerShell::LoadPlayer(const char* sFile)
{
    std::vector<uint8_t> bytes;
    if (!m_pServer || !ReadDiskFile(m_pServer, sFile, kMaxSaveFileSize, &bytes) ||
        !CheckPlayerFileBytes(bytes.data(), bytes.size()))
        return false;
    MemoryReadStream stream(bytes.data() + kPlayerFileHeaderSize,
                            bytes.size() - kPlayerFileHeaderSize);
    const uint8_t nCameras = g_nActiveCameras;
    BeginSaveGuardLoad();
    const bool bOk = m_pServer->ReadObjectsFromStream(&stream, nullptr, 0) == 0;
    g_nActiveCameras = nCameras;
    return bOk;
}

bool CServerShell::RemoveSaveFile(const char* sFile)
{
    return m_pServer && sFile && m_pServer->Utility()->RemoveDiskFile(sFile) == 0;
}
