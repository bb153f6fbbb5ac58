#include "LauncherOptions.h"

#include "LauncherDialogs.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"

#include <charconv>
#include <cstdio>
#include <limits>

bool g_bDetailChosen = false;
int32_t g_nDetailLevel = 0;
std::string g_strNetOption;
bool g_bDisplayConfirmed = false;
std::vector<std::string> g_DisplayOptions;
int32_t g_nSoundProvider = 0;
std::string g_szSoundProviderName;
uint32_t g_n3DVoices = 16;
uint32_t g_n2DVoices = 32;
uint32_t g_nReverb = 100;
bool g_bSoundChosen = false;
std::vector<std::string> g_CustomRezFiles;
bool g_bSaveRezFiles = false;
std::string g_strExtraParams;
bool g_bSaveCommands = false;

namespace {

// Stored texts are taken whole, whatever their length.
constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();

std::string ReadString(const char* name, const std::string& def)
{
    std::string text;
    std::size_t size = kAnyLength;
    if (g_pRegistry != nullptr)
        g_pRegistry->GetString(name, &text, &size, def.c_str());
    else
        text = def;
    return text;
}

uint32_t ReadDword(const char* name, uint32_t def)
{
    return g_pRegistry != nullptr ? g_pRegistry->GetDword(name, def) : def;
}

// The non-empty pieces of a text between separators.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(separator, pos);
        if (end == std::string::npos)
            end = text.size();
        if (end > pos)
            pieces.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return pieces;
}

}  // namespace

void ResetLauncherOptions()
{
    g_bDetailChosen = false;
    g_nDetailLevel = 0;
    g_strNetOption.clear();
    g_bDisplayConfirmed = false;
    g_DisplayOptions.clear();
    g_nSoundProvider = 0;
    g_szSoundProviderName.clear();
    g_n3DVoices = 16;
    g_n2DVoices = 32;
    g_nReverb = 100;
    g_bSoundChosen = false;
    g_CustomRezFiles.clear();
    g_bSaveRezFiles = false;
    g_strExtraParams.clear();
    g_bSaveCommands = false;
}

void LoadSoundSettings()
{
    g_nSoundProvider =
        static_cast<int32_t>(ReadDword("Sound Provider", static_cast<uint32_t>(g_nSoundProvider)));
    std::string name = ReadString("Sound Provider Name", g_szSoundProviderName);
    if (name.size() > kStoredProviderNameMax) {
        ShowLauncherMessage(nullptr, IDS_STORED_PROVIDER_TOO_LONG, kMbOk | kMbIconWarning);
        name.clear();
    }
    g_szSoundProviderName = std::move(name);
    g_n3DVoices = ReadDword("Sound 3D Samples", g_n3DVoices);
    g_n2DVoices = ReadDword("Sound 2D Samples", g_n2DVoices);
    g_nReverb = ReadDword("Sound Reverb", g_nReverb);
}

void LoadRezSettings()
{
    g_CustomRezFiles.clear();
    g_bSaveRezFiles = ReadDword("Save Rez Files", 0) != 0;
    if (!g_bSaveRezFiles)
        return;
    bool tooLong = false;
    for (std::string& name : SplitAt(ReadString("Rez Files", ""), '|')) {
        if (name.size() > kRezNameMax)
            tooLong = true;
        else
            g_CustomRezFiles.push_back(std::move(name));
    }
    if (tooLong)
        ShowLauncherMessage(nullptr, IDS_REZ_NAME_TOO_LONG, kMbOk | kMbIconWarning);
}

void LoadExtraParams()
{
    g_bSaveCommands = ReadDword("Save Commands", 0) != 0;
    if (!g_bSaveCommands)
        return;
    std::string params = ReadString("Commands", "");
    if (params.size() > kStoredParamsMax)
        ShowLauncherMessage(nullptr, IDS_PARAMS_TOO_LONG, kMbOk | kMbIconWarning);
    else
        g_strExtraParams = std::move(params);
}

int ShowDetailDialog(void*)
{
    const int level = LauncherDialogs().DetailDialog();
    g_nDetailLevel = (level >= 0 && level <= 2) ? level : 1;
    g_bDetailChosen = true;
    return 1;
}

std::vector<std::string> GetNetOptions()
{
    static const std::string kConnect = "+connect ";
    if (g_strNetOption.compare(0, kConnect.size(), kConnect) == 0)
        return {"+connect", g_strNetOption.substr(kConnect.size())};
    return SplitAt(g_strNetOption, ' ');
}

std::vector<std::string> GetDetailOptions()
{
    const char* groupOffset = g_nDetailLevel == 0 ? "2" : g_nDetailLevel == 2 ? "0" : "1";
    return {"++globaldetail", std::to_string(g_nDetailLevel),
            "++Lightmap",     g_nDetailLevel == 0 ? "0" : "1",
            "++GroupOffset0", groupOffset};
}

std::vector<std::string> GetSoundOptions()
{
    if (!g_bSoundChosen)
        return {};
    // Six decimals with a point, whatever the user's locale.
    char reverb[64];
    const auto written = std::to_chars(reverb, reverb + sizeof reverb - 1,
                                       static_cast<double>(static_cast<float>(g_nReverb) * 0.01f),
                                       std::chars_format::fixed, 6);
    *written.ptr = '\0';
    return {"++3dsoundprovider",     std::to_string(g_nSoundProvider),
            "++3dsoundprovidername", g_szSoundProviderName,
            "++max3dvoices",         std::to_string(g_n3DVoices),
            "++maxswvoices",         std::to_string(g_n2DVoices),
            "++reverblevel",         reverb};
}

std::vector<std::string> GetCustomRezOptions()
{
    std::vector<std::string> words;
    for (const std::string& name : g_CustomRezFiles) {
        if (name.empty())
            continue;
        words.push_back("-rez");
        words.push_back("..\\custom\\" + name);
    }
    return words;
}

std::vector<std::string> SplitParameters(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}
