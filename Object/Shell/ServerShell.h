#pragma once
// CServerShell: the module's one game-wide object. The engine creates it
// after ObjectDLLSetup and calls it for every client event, every client
// message and every server frame. It loads the server and AI attribute
// files, owns the command manager, the client records, the talent files and
// effect groups and the world start, and does the per-frame work that
// belongs to no single object. The multiplayer shell derives from it.
// Game objects reach it only through IGameServices, which it installs.
#include "Framework/CommandMgr.h"
#include "Framework/GameServices.h"
#include "Framework/HashTable.h"
#include "Module/ShellFactory.h"
#include "Protocol/MessageIds.h"
#include "Shell/ServerShellZr.h"

#include <engine/EngineServer.h>
#include <mfc/CString.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BaseClass;
class CAICommandMaps;
class CGameClient;
class CSpellDef;

// Where the shell reads its attribute files (relative to the working folder).
constexpr const char* kServerButesFile = "..\\ServerButes.enc";
constexpr const char* kAIButesFile = "..\\AIButes.enc";

// The key text of the enciphered data files (attribute files and talent
// files): the four key bytes of the deployment's settings, terminated. The
// key is not part of the program. False, with the reason, when the settings
// are missing or hold no usable key.
constexpr size_t kFileKeyTextSize = 5;
bool GetFileKeyText(char (&sKey)[kFileKeyTextSize], std::string* pError);

class CServerShell;
struct CJoinRules;
// What CreateGameServerShell makes for a multiplayer game (game type 1):
// the multiplayer subsystem installs its maker when the module loads.
// Without one a multiplayer game gets no shell.
using MultiplayerShellMaker = CServerShell* (*)(EngineServer* pServer);
void SetMultiplayerShellMaker(MultiplayerShellMaker pfnMaker);

class CServerShell : public CServerShellZr, public IGameServices {
public:
    explicit CServerShell(EngineServer* pServer);
    ~CServerShell() override;

    // ---- Engine operations ------------------------------------------------
    void OnAddClient(ClientHandle hClient) override;
    void OnRemoveClient(ClientHandle hClient) override;
    BaseClass* OnClientEnterWorld(ClientHandle hClient, void* pData, uint32_t nLength) override;
    void OnClientExitWorld(ClientHandle hClient) override;
    void PreStartWorld(const char* sWorld) override;
    void PostStartWorld() override;
    void OnClientMessage(ClientHandle hClient, uint8_t nId, MessageHandle hRead) override;
    void Update(float fFrameTime) override;
    void SpareHook5() override {}

    // ---- The shell's own operations ----------------------------------------
    // Start-up with the engine's start data -> false when the shell cannot run.
    virtual bool InitShell(const void* pStartData, uint32_t nLength);
    // Caches (nCache 1) or uncaches (0) the asset files a talent names.
    virtual void CacheSpellDef(CSpellDef* pDef, int nCache);
    // Caches every item of a named effect group -> 1.
    virtual int CacheClientFx(const char* sGroup);
    // The class of the player this game kind gives a client: "CPlayer".
    virtual const char* ClientPlayerClass() const { return "CPlayer"; }
    // A player of ClientPlayerClass made with a default create record, or null.
    BaseClass* CreatePlayer();
    // 1 when the definition went into the talent table under its name, 0
    // when the name is already there (the caller keeps the definition).
    virtual int AddSpellDef(CSpellDef* pDef);
    float GetKesmirCap() override { return 9999.0f; }
    // The rules of the join exchange in this game: the defaults here; a
    // multiplayer shell fills in its settings.
    virtual void FillJoinRules(CJoinRules* /*pRules*/) const {}
    float GetHealthCap() override { return 9999.0f; }
    // Writes a text into a message as a plain string.
    void WriteTableString(MessageHandle hWrite, const char* sText) override;
    virtual void OnConsoleObjectMessage(ClientHandle hClient, MessageHandle hRead);
    virtual void OnConsoleCommand(ClientHandle hClient, MessageHandle hRead);

    // ---- Messages to clients ---------------------------------------------
    // SMSG_CONSOLE_TEXT to all clients; the text is cut to 255 characters.
    void BroadcastConsoleText(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
    // SMSG_WORLD_ERROR with the code to one client (0 = all).
    void SendWorldError(ClientHandle hClient, uint8_t nCode);
    // SMSG_MESSAGE_BOX: text, argument, caption, dword type, extra.
    void SendMessageBox(ClientHandle hClient, const char* sText, const char* sArgument,
                        const char* sCaption, uint32_t dwType, const char* sExtra);
    // The most plain bytes a large message from the client may carry with the
    // id now, 0 when it may send none: CMSG_JOIN while its join awaits a
    // request that can be long (kMaxLargeJoinRequestBytes); every other id
    // only once its join finished and only when the shell takes that id
    // from the client: a chat line (kChatTextSize), a saved game
    // (kLargeMaxPlain), any other message kLargeGameMessageBytes.
    uint32_t LargeMessageRoom(ClientHandle hClient, uint8_t nCarried) const;
    // A console command or object message, a deck of names, an object's message.
    static constexpr uint32_t kLargeGameMessageBytes = 4096;
    // A payload of any length to one client (0 = all); see LargeMsg.h.
    bool SendLargeMessage(ClientHandle hClient, uint8_t nId, const void* pData, uint32_t nLength,
                          uint32_t dwFlags);

    // ---- Strings without duplicates ----------------------------------------
    // Index of the text (exact comparison), -1 when absent.
    int FindUniqueString(const char* sText) const override;
    // The existing index, or the text is appended and its new index returned.
    int AddUniqueString(const char* sText) override;
    const std::vector<CString>& GetUniqueStrings() const { return m_UniqueStrings; }
    // Whether the text would still fit the list (always true for a text in
    // it). The list, which every joining client receives in one large
    // message, holds at most kMaxUniqueStrings texts of at most
    // kMaxUniqueStringBytes bytes with their terminators; AddUniqueString
    // refuses (-1) a text past that.
    bool HasUniqueStringRoom(const char* sText) const;
    static constexpr uint32_t kMaxUniqueStrings = 0xFFFF;
    static constexpr uint32_t kMaxUniqueStringBytes = 192 * 1024;

    // ---- Talents uploaded by clients -----------------------------------------
    // Over its life the server takes at most "General"/"MaxUploadedTalents"
    // definitions from clients' uploads, with at most
    // "General"/"MaxUploadedTalentBytes" bytes of canonical text in all.
    // Whether one more definition of nBytes bytes fits.
    bool HasUploadRoom(uint32_t nBytes) const;
    // Counts a definition the table took from an upload.
    void CountUpload(uint32_t nBytes);
    static constexpr int32_t kDefaultMaxUploadedTalents = 256;
    static constexpr int32_t kDefaultMaxUploadedTalentBytes = 1024 * 1024;

    // ---- World start, saved games, talents, console --------------------------
    // CMSG_START_WORLD.
    void StartWorld(ClientHandle hClient, MessageHandle hRead);
    // Saved games and player carry-over files.
    void LoadGame(ClientHandle hClient, MessageHandle hRead);
    void SaveGame(ClientHandle hClient, MessageHandle hRead);
    // A save that failed: the reason on the console, the save's failure
    // (world error 5) to the client (0: to all).
    void FailSave(const char* sWhy, ClientHandle hClient = 0);
    // A load refused before its file is read: the console names the file
    // the request gives and says why (sWhy), the client hears the load's
    // failure.
    void RefuseLoad(ClientHandle hClient, MessageHandle hRead, const char* sWhy);
    // A client-message command the client may not give (TakesFrom): a save
    // or a load is refused with its reason, the rest are dropped (a save
    // needs no reader).
    void RefuseClientMsg(uint8_t nId, ClientHandle hClient, MessageHandle hRead);
    // Whether the id is a command of the client-message table that the
    // shell does not take from the client.
    bool RefusesFrom(ClientHandle hClient, uint8_t nId) const;
    // After a failed load of a world: m_sWorldName names the world still
    // running (sRunningWorld, the one before), or none.
    void ForgetFailedWorld(const CString& sRunningWorld);
    // Whether a world runs that a save may hold: one was loaded under
    // m_sWorldName and the engine still runs it.
    bool WorldRuns() const;
    bool SavePlayer(const char* sFile);
    // The restart file written when a new player is placed at its start
    // -> false (with world error 5) when it could not be written.
    bool SavePlayerRestartInfo();
    bool LoadPlayer(const char* sFile);
    // Removes a player carry-over file from the disk.
    bool RemoveSaveFile(const char* sFile);
    // Talent definition files and effect groups, loaded by InitShell.
    bool LoadTalentFiles();
    void LoadClientFxFile();
    // The talent loader's per-definition callback -> true when the
    // definition is not kept.
    bool OnLoadedTalentDef(CSpellDef* pDef);
    // CMSG_CHAT.
    void OnChat(ClientHandle hClient, MessageHandle hRead);

    EngineServer* GetServer() const { return m_pServer; }
    CCommandMgr& GetCommandMgr() { return m_CmdMgr; }
    int32_t GetFrame() const { return m_nFrame; }
    bool IsSinglePlayer() const override;

    // ---- The rest of what game objects ask (IGameServices) -----------------
    float GetMoveSpeedFactor() const override { return m_fMoveSpeedFactor; }
    // From m_nNextClientFxId, which runs through all 32-bit values.
    uint32_t TakeNextClientFxId() override;
    // The client record whose player is that object.
    ClientHandle FindClientOfPlayer(ObjHandle hPlayer) const override;

    // One entry of the client-message table.
    using ClientMsgHandler = void (CServerShell::*)(ClientHandle hClient, MessageHandle hRead);
    // Which clients a command is taken from.
    enum class ClientMsgSender : uint8_t {
        Any,
        // Single player, or in multiplayer a client on the server's own
        // machine (bit 0 of the engine's client state): world start, game flags.
        Local,
        SinglePlayer,  // save, load, player files, maxima
    };
    struct ClientMsgEntry {
        uint8_t m_nId;
        ClientMsgHandler m_pfnHandler;
        ClientMsgSender m_nSender;
    };
    static const ClientMsgEntry s_ClientMsgTable[];
    // The entry of an id, or null (the message goes to the client's
    // handshake and then to its player).
    static const ClientMsgEntry* FindClientMsg(uint8_t nId);
    // Whether the entry's command is taken from the client.
    bool TakesFrom(const ClientMsgEntry& entry, ClientHandle hClient) const;

    // ---- Fields ----------------------------------------------------------
    EngineServer* m_pServer;
    int32_t m_nNextClientFxId;  // id of the next SMSG_CLIENT_FX; 1 at every world start
    std::unique_ptr<CAICommandMaps> m_pAICommandMaps;
    CCommandMgr m_CmdMgr;
    CString m_sStartPoint;       // start point of the last CMSG_START_WORLD
    CString m_sWorldName;        // world of the last start
    void* m_pLoadingGame;        // non-null only while a saved game is restored
    int32_t m_nGameType;         // the start data's first int
    float m_fMoveSpeedFactor;    // console variable "MoveSpeedFactor"
    CHashTable m_ModelKeyWords;  // model-key word -> number
    int32_t m_nFrame;            // frame number, from 1, never 0
    int32_t m_bRestorePlayer;    // restore the player at the next client entry
    int32_t m_bUsePlayerInit;    // CMSG_USE_PLAYERINIT was received
    int32_t m_nDifficulty;       // 0 easy, 1 normal, 2 hard
    int32_t m_nStartLevel;       // "Level" number of the last world start
    std::vector<CString> m_UniqueStrings;
    uint32_t m_nUniqueStringBytes = 0;  // the texts of m_UniqueStrings with their terminators
    // Definitions taken from uploads and the bytes of their texts, for the
    // server's life.
    int32_t m_nUploadedTalents = 0;
    uint64_t m_nUploadedTalentBytes = 0;
    // The maxima of the last CMSG_START_WORLD, for the next client entry.
    int32_t m_bHasMaxima;
    float m_fMaxKesmir;
    float m_fMaxHealth;

private:
    // The client-message handlers of the table.
    void OnStartWorld(ClientHandle hClient, MessageHandle hRead) { StartWorld(hClient, hRead); }
    void OnSetGameFlag(ClientHandle hClient, MessageHandle hRead);
    void OnClearGameFlag(ClientHandle hClient, MessageHandle hRead);
    void OnSetSubtitles(ClientHandle hClient, MessageHandle hRead);
    void OnObjectMessageFromClient(ClientHandle hClient, MessageHandle hRead);
    void OnDialogueChoice(ClientHandle hClient, MessageHandle hRead);
    void OnEndSpeech(ClientHandle hClient, MessageHandle hRead);
    void OnLargeChunk(ClientHandle hClient, MessageHandle hRead);
    void OnSavePlayer(ClientHandle hClient, MessageHandle hRead);
    void OnUsePlayerInit(ClientHandle hClient, MessageHandle hRead);
    void OnDialogueClose(ClientHandle hClient, MessageHandle hRead);
    void OnSetMaxima(ClientHandle hClient, MessageHandle hRead);
    // Any other id: the client's handshake first, then its player.
    void PassToClient(ClientHandle hClient, uint8_t nId, MessageHandle hRead);

    void FillModelKeyWords();
    // Deletes the world's dialogue window object, if any.
    void RemoveDialogueWindow();
};

// The shell of either kind, or null.
extern CServerShell* g_pServerShell;
// The world gravity's vertical component: -5000.0 until the server
// attributes' "General"/"Gravity" is read at a world start.
extern double g_fGravity;

// Frees every effect group (before each load and when the shell goes).
void FreeClientFxGroups();
