#pragma once
// The player's choices that the engine's command line carries, kept for the
// run: the detail level, the multiplayer option, the display and 3D sound
// choices, the custom archives and the extra parameters. The dialogs set
// them; start-up reads the stored ones; the command line turns them into
// arguments, one value per argument.
#include <cstdint>
#include <string>
#include <vector>

// Detail level of the dialog DETAIL (0 Low, 1 Medium, 2 High), chosen in
// this run or not.
extern bool g_bDetailChosen;
extern int32_t g_nDetailLevel;
// The multiplayer option: "+NetHost 1", "+NetFind 1", "+NetJoinLocal 1",
// "+connect <address as typed>" or empty.
extern std::string g_strNetOption;

// The display choice: confirmed in this run, and its arguments.
extern bool g_bDisplayConfirmed;
extern std::vector<std::string> g_DisplayOptions;

// The 3D sound choice (stored; passed on only once chosen in this run). A
// stored provider name longer than kStoredProviderNameMax is taken as empty.
constexpr std::size_t kStoredProviderNameMax = 260;
extern int32_t g_nSoundProvider;
extern std::string g_szSoundProviderName;
extern uint32_t g_n3DVoices;
extern uint32_t g_n2DVoices;
extern uint32_t g_nReverb;
extern bool g_bSoundChosen;

// Custom archives (names in the "Custom" folder) and extra parameters.
// Longer names, lists and parameters than these are refused with a message.
constexpr std::size_t kRezNameMax = 123;
constexpr std::size_t kRezListMax = 2047;
constexpr std::size_t kTypedParamsMax = 254;
constexpr std::size_t kStoredParamsMax = 253;
extern std::vector<std::string> g_CustomRezFiles;
extern bool g_bSaveRezFiles;
extern std::string g_strExtraParams;
extern bool g_bSaveCommands;

// The choices back at their values before start-up.
void ResetLauncherOptions();

// Reads "Sound Provider", "Sound Provider Name", "Sound 3D Samples",
// "Sound 2D Samples" and "Sound Reverb", the values in memory as defaults.
void LoadSoundSettings();
// Reads "Save Rez Files" and, when set, the names of "Rez Files" (joined by
// "|", empty pieces dropped; a name above kRezNameMax left out with a
// message).
void LoadRezSettings();
// Reads "Save Commands" and, when set, "Commands" (not taken, with a
// message, when longer than kStoredParamsMax).
void LoadExtraParams();

// The dialog DETAIL: sets g_nDetailLevel and g_bDetailChosen; 1.
int ShowDetailDialog(void* owner);

// The multiplayer option as arguments: "+connect" and the address as typed
// (one argument, spaces kept); any other option split at its spaces.
std::vector<std::string> GetNetOptions();
// "++globaldetail", the level, "++Lightmap", 0 or 1, "++GroupOffset0", 2, 0
// or 1 (Low, High, Medium).
std::vector<std::string> GetDetailOptions();
// The 3D sound arguments once the choice was confirmed in this run.
std::vector<std::string> GetSoundOptions();
// "-rez" and "..\custom\<name>" for every chosen archive.
std::vector<std::string> GetCustomRezOptions();
// Text split into words at spaces, double quotes grouping (and dropped).
std::vector<std::string> SplitParameters(const std::string& text);
