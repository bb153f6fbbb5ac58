#pragma once
// IGameServices: what game objects ask of the game-wide server object (the
// server shell) without knowing it. The shell installs itself when it is
// created and removes itself when it goes; with no shell installed,
// GameServices() answers from a stand-in with the no-shell values listed
// below, so callers never test for a shell.
#include <engine/EngineTypes.h>

#include <cstdint>
#include <optional>

class IGameServices {
public:
    // The "MoveSpeedFactor" console variable as read at start-up (1 without
    // a shell).
    virtual float GetMoveSpeedFactor() const = 0;
    // The highest maximum health and Kesmir an object may reach (no limit,
    // +infinity, without a shell).
    virtual float GetHealthCap() = 0;
    virtual float GetKesmirCap() = 0;
    // False while a multiplayer game runs (true without a shell).
    virtual bool IsSinglePlayer() const = 0;
    // Takes the next id of the game's client-effect counter, shared by every
    // effect sender: its value is used, the counter advances by one and,
    // after 4294967295, starts again at 1 (0, and no counter, without a shell).
    virtual uint32_t TakeNextClientFxId() = 0;
    // Writes a name into a client message the way the game's clients read it
    // (the multiplayer shell may write a string-table id); without a shell
    // the text is written as a plain string.
    virtual void WriteTableString(MessageHandle hWrite, const char* sText) = 0;
    // The game's strings without duplicates: the index of a text (exact
    // comparison), -1 when absent; adding returns the existing index or
    // appends the text (-1 for null, and always -1 without a shell).
    virtual int FindUniqueString(const char* sText) const = 0;
    virtual int AddUniqueString(const char* sText) = 0;
    // The client whose player is that object, 0 when none.
    virtual ClientHandle FindClientOfPlayer(ObjHandle hPlayer) const = 0;
    // Whether the running game deals the players' talents from a starting
    // deck (a multiplayer game whose deck type is not empty): a level's
    // talent cards are then not placed (false without a multiplayer shell).
    virtual bool DealsTalentDecks() const { return false; }
    // The respawn time in seconds that the multiplayer settings impose on
    // every talent card ("Server"/"TalentRespawnOverride" set: its
    // "TalentRespawnTime"), none when they impose none (and in single player).
    virtual std::optional<float> GetTalentRespawnOverride() const { return std::nullopt; }

protected:
    ~IGameServices() = default;
};

// The clients' subtitles setting: the last CMSG_SET_SUBTITLES value, which
// the shell keeps here (0 at start-up and at each client's world entry).
extern int32_t g_bSubtitles;

// The installed services, or the no-shell stand-in; never null.
IGameServices& GameServices();
// Installs the services (the shell, at its construction); null removes them.
void SetGameServices(IGameServices* pServices);
// Removes the services only when these are installed (the shell, as it goes).
void ClearGameServices(const IGameServices* pServices);

// True while a multiplayer game runs (false without a shell).
inline bool IsMultiplayer()
{
    return !GameServices().IsSinglePlayer();
}
// Whether a shell installed its services.
bool HasGameServices();
