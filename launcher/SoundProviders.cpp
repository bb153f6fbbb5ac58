#include "SoundProviders.h"

#include "LauncherDialogs.h"
#include "LauncherOptions.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "RegistryStore.h"
#include "mss/mss.h"

#include <cctype>

CSoundProviderList* g_pSoundProviders = nullptr;

namespace {

constexpr uint32_t kReverbValues[] = {0, 30, 60, 100, 125, 150};

// An unsigned number as a dialog reads it: digits only (spaces around them
// allowed), within 32 bits; 0 otherwise.
uint32_t UnsignedOf(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return 0;
    uint64_t value = 0;
    for (std::size_t i = begin; i <= end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFu)
            return 0;
    }
    return static_cast<uint32_t>(value);
}

bool Contains(const std::string& name, const char* part)
{
    return name.find(part) != std::string::npos;
}

}  // namespace

void CSoundProviderList::Push(intptr_t provider, int32_t kind, std::string name)
{
    auto entry = std::make_unique<SoundProviderEntry>();
    entry->hProvider = provider;
    entry->nKind = kind;
    entry->szName = std::move(name);
    entry->pNext = std::move(m_pHead);
    m_pHead = std::move(entry);
}

int CSoundProviderList::Count() const
{
    int n = 0;
    for (const SoundProviderEntry* e = Head(); e != nullptr; e = e->pNext.get())
        ++n;
    return n;
}

int32_t SoundProviderKind(const std::string& name)
{
    if (name == "Microsoft DirectSound3D with Creative Labs EAX(TM)")
        return 2;
    if (Contains(name, "Aureal A3D Interactive(TM)"))
        return 4;
    if (Contains(name, "Microsoft DirectSound3D hardware support"))
        return 1;
    if (name == "Microsoft DirectSound3D software emulation")
        return 3;
    if (Contains(name, "Intel Realistic Sound Experience(TM)"))
        return 5;
    if (Contains(name, "Miles 2D Stereo Positional Audio"))
        return 6;
    return 7;
}

bool BuildProviderList(bool test)
{
    // The query must not meet the main dialog's music.
    StopLauncherSound();
    if (g_pSoundProviders != nullptr)
        return true;
    AIL_set_redist_directory(g_strEngineFolder.c_str());
    AIL_startup();
    AIL_set_preference(27, 1);
    AIL_set_preference(15, 0);
    AIL_set_preference(33, 1);
    AIL_set_preference(40, 262144);
    HDIGDRIVER driver = 0;
    if (AIL_waveOutOpen(&driver, nullptr, -1, nullptr) != 0) {
        AIL_shutdown();
        return false;
    }
    auto list = std::make_unique<CSoundProviderList>();
    bool tooLong = false;
    HPROENUM next = HPROENUM_FIRST;
    HPROVIDER provider = 0;
    const char* name = nullptr;
    while (AIL_enumerate_3D_providers(&next, &provider, &name) != 0) {
        const std::string text = name != nullptr ? name : "";
        if (text.size() > kProviderNameMax) {
            tooLong = true;
            continue;
        }
        if (test) {
            if (AIL_open_3D_provider(provider) != 0)
                continue;
            int32_t environment = 0;
            AIL_3D_provider_attribute(provider, "EAX environment selection", &environment);
            AIL_close_3D_provider(provider);
        }
        list->Push(provider, SoundProviderKind(text), text);
    }
    AIL_waveOutClose(driver);
    AIL_shutdown();
    if (tooLong)
        ShowLauncherMessage(nullptr, IDS_PROVIDER_NAME_TOO_LONG, kMbOk | kMbIconWarning);
    g_pSoundProviders = list.release();
    return true;
}

void FreeSoundProviders()
{
    delete g_pSoundProviders;
    g_pSoundProviders = nullptr;
}

int EnumerateSoundProviders()
{
    const bool warned = g_pRegistry != nullptr && g_pRegistry->GetDword("Sound Enum Warning", 0);
    if (!warned && ShowLauncherMessage(nullptr, IDS_SOUND_QUERY_WARNING,
                                       kMbOkCancel | kMbIconInformation) != kIdOk)
        return -1;
    if (g_pRegistry != nullptr)
        g_pRegistry->SetDword("Sound Enum Warning", 1);
    if (!BuildProviderList(true)) {
        FreeSoundProviders();
        return 0;
    }
    return g_pSoundProviders->Count();
}

void SaveSoundSettings()
{
    if (g_pRegistry == nullptr)
        return;
    g_pRegistry->SetDword("Sound Provider", static_cast<uint32_t>(g_nSoundProvider));
    g_pRegistry->SetString("Sound Provider Name", g_szSoundProviderName.c_str());
    g_pRegistry->SetDword("Sound 3D Samples", g_n3DVoices);
    g_pRegistry->SetDword("Sound 2D Samples", g_n2DVoices);
    g_pRegistry->SetDword("Sound Reverb", g_nReverb);
}

DialogTemplate CSoundDialog::MakeTemplate()
{
    DialogTemplate t;
    t.name = "3DSOUND";
    t.caption = "Kesmir 3D Sound";
    t.cx = 220;
    t.cy = 150;
    using K = ControlKind;
    t.controls = {
        {kNoControlId, K::Text, "3D sound provider:", 7, 7, 120, 8},
        {IDC_SOUND_PROVIDERS, K::ListBox, "", 7, 18, 206, 60},
        {kNoControlId, K::Text, "3D voices:", 7, 84, 50, 8},
        {IDC_SOUND_3D_VOICES, K::Edit, "", 60, 82, 40, 12},
        {kNoControlId, K::Text, "Software voices:", 110, 84, 58, 8},
        {IDC_SOUND_2D_VOICES, K::Edit, "", 170, 82, 40, 12},
        {kNoControlId, K::GroupBox, "Reverb", 7, 99, 206, 26},
    };
    static const char* const kLabels[] = {"0%", "30%", "60%", "100%", "125%", "150%"};
    for (int i = 0; i < 6; ++i)
        t.controls.push_back(
            {IDC_SOUND_REVERB_FIRST + i, K::RadioButton, kLabels[i], 13 + 33 * i, 110, 31, 10});
    t.controls.push_back({kIdOk, K::DefPushButton, "OK", 109, 130, 50, 14});
    t.controls.push_back({kIdCancel, K::PushButton, "Cancel", 163, 130, 50, 14});
    return t;
}

CSoundDialog::CSoundDialog()
    : CDialogModel(MakeTemplate())
{
}

void CSoundDialog::OnOpen()
{
    AddRow(IDC_SOUND_PROVIDERS, LoadLauncherString(IDS_NO_3D_SOUND), 0);
    int selected = 0;
    if (g_pSoundProviders != nullptr)
        for (const SoundProviderEntry* e = g_pSoundProviders->Head(); e != nullptr;
             e = e->pNext.get()) {
            const int row = AddRow(IDC_SOUND_PROVIDERS, e->szName, e->nKind);
            if (launcher::EqualNoCase(e->szName, g_szSoundProviderName))
                selected = row;
        }
    SetSelection(IDC_SOUND_PROVIDERS, selected);
    SetText(IDC_SOUND_3D_VOICES, std::to_string(g_n3DVoices));
    SetText(IDC_SOUND_2D_VOICES, std::to_string(g_n2DVoices));
    for (int i = 0; i < 6; ++i)
        SetCheck(IDC_SOUND_REVERB_FIRST + i, kReverbValues[i] == g_nReverb ? 1 : 0);
}

bool CSoundDialog::OnCommand(int id)
{
    if (id >= IDC_SOUND_REVERB_FIRST && id <= IDC_SOUND_REVERB_LAST) {
        for (int i = IDC_SOUND_REVERB_FIRST; i <= IDC_SOUND_REVERB_LAST; ++i)
            SetCheck(i, i == id ? 1 : 0);
        return true;
    }
    if (id == kIdCancel) {
        EndDialog(0);
        return true;
    }
    if (id != kIdOk)
        return false;
    const int row = GetSelection(IDC_SOUND_PROVIDERS);
    intptr_t kind = 0;
    if (RowData(IDC_SOUND_PROVIDERS, row, kind)) {
        g_nSoundProvider = static_cast<int32_t>(kind);
        g_szSoundProviderName = RowText(IDC_SOUND_PROVIDERS, row);
    }
    g_n3DVoices = UnsignedOf(GetText(IDC_SOUND_3D_VOICES));
    g_n2DVoices = UnsignedOf(GetText(IDC_SOUND_2D_VOICES));
    for (int i = 0; i < 6; ++i)
        if (GetCheck(IDC_SOUND_REVERB_FIRST + i) != 0)
            g_nReverb = kReverbValues[i];
    EndDialog(1);
    return true;
}

int SelectSoundProvider(CDialogModel* owner, bool tellWhenNone)
{
    const int n = EnumerateSoundProviders();
    if (n < 0)
        return 0;
    if (n == 0) {
        if (tellWhenNone)
            ShowLauncherMessage(owner, IDS_NO_SOUND_PROVIDERS, kMbOk | kMbIconInformation);
        return 0;
    }
    LoadSoundSettings();
    CSoundDialog dialog;
    if (RunDialog(dialog, owner) == 0)
        return 0;
    SaveSoundSettings();
    g_bSoundChosen = true;
    return 1;
}
