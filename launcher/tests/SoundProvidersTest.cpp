#include "DialogFixture.h"
#include "SoundProviders.h"
#include "mss/mss.h"

#include <gmock/gmock.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

using ::testing::ElementsAre;

namespace {

class SoundProvidersTest : public DialogTest {
protected:
    // The sound library's provider list in the engine folder.
    void Providers(const std::string& lines) { Write(Engine() / "mss32.cfg", lines); }
};

TEST_F(SoundProvidersTest, Kinds)
{
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"Microsoft DirectSound3D with Creative Labs EAX(TM)", 2},
        {"Microsoft DirectSound3D with Creative Labs EAX(TM) 2", 7},
        {"New Aureal A3D Interactive(TM)", 4},
        {"Microsoft DirectSound3D hardware support (Aureal A3D Interactive(TM))", 4},
        {"Microsoft DirectSound3D hardware support", 1},
        {"microsoft directsound3d hardware support", 7},
        {"Microsoft DirectSound3D software emulation", 3},
        {"Microsoft DirectSound3D software emulation+", 7},
        {"Intel Realistic Sound Experience(TM) 1.0", 5},
        {"Miles 2D Stereo Positional Audio", 6},
        {"Dolby Surround", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SoundProviderKind(c.name), c.kind);
    }
}

TEST_F(SoundProvidersTest, TheQuery)
{
    Providers("1 Miles 2D Stereo Positional Audio\n0 Broken Provider\n"
              "1 Microsoft DirectSound3D hardware support\n" +
              std::string("1 ") + std::string(261, 'x') + "\n");
    // Declined: nothing, and asked again.
    messages.okCancelAnswer = kIdCancel;
    EXPECT_EQ(EnumerateSoundProviders(), -1);
    EXPECT_EQ(g_pRegistry->GetDword("Sound Enum Warning", 7), 7u);
    messages.okCancelAnswer = kIdOk;
    EXPECT_EQ(EnumerateSoundProviders(), 2);
    EXPECT_EQ(g_pRegistry->GetDword("Sound Enum Warning", 7), 1u);
    EXPECT_EQ(MSS_preference(27), 1);
    EXPECT_EQ(MSS_preference(15), 0);
    EXPECT_EQ(MSS_preference(33), 1);
    EXPECT_EQ(MSS_preference(40), 262144);
    // Newest first; the broken provider and the long name left out.
    const SoundProviderEntry* first = g_pSoundProviders->Head();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->szName, "Microsoft DirectSound3D hardware support");
    EXPECT_EQ(first->nKind, 1);
    EXPECT_EQ(first->pNext->nKind, 6);
    EXPECT_THAT(MessageTexts(),
                ElementsAre(String(IDS_SOUND_QUERY_WARNING), String(IDS_SOUND_QUERY_WARNING),
                            String(IDS_PROVIDER_NAME_TOO_LONG)));
    // Once built, the list stays for the run.
    Providers("");
    EXPECT_EQ(EnumerateSoundProviders(), 2);
}

// A provider list that is no regular file (a named pipe would hold the
// query for ever) gives no providers at once.
TEST_F(SoundProvidersTest, AListThatIsNoFileGivesNoProviders)
{
    const std::string sList = (Engine() / "mss32.cfg").string();
    ASSERT_EQ(::mkfifo(sList.c_str(), 0600), 0);
    messages.okCancelAnswer = kIdOk;
    EXPECT_EQ(EnumerateSoundProviders(), 0);
}

TEST_F(SoundProvidersTest, TheOutputFailsThenOpens)
{
    Providers("waveout fails\n1 Dolby Surround\n");
    EXPECT_EQ(SelectSoundProvider(nullptr, true), 0);
    EXPECT_EQ(g_pSoundProviders, nullptr);
    EXPECT_EQ(messages.messages.back().text, String(IDS_NO_SOUND_PROVIDERS));
    Providers("1 Dolby Surround\n");
    EXPECT_EQ(EnumerateSoundProviders(), 1);
    // The warning is written again although it was set.
    EXPECT_EQ(messages.messages.size(), 2u);
}

TEST_F(SoundProvidersTest, TheDialog)
{
    Providers("1 Miles 2D Stereo Positional Audio\n1 Dolby Surround\n");
    g_pRegistry->SetDword("Sound Enum Warning", 1);
    g_pRegistry->SetString("Sound Provider Name", "DOLBY SURROUND");
    g_pRegistry->SetDword("Sound Reverb", 75);
    runner.steps["3DSOUND"].push_back([](CDialogModel& d) {
        EXPECT_THAT(
            d.RowTexts(IDC_SOUND_PROVIDERS),
            ElementsAre("No 3D sound", "Dolby Surround", "Miles 2D Stereo Positional Audio"));
        // The stored name in other case selects its row; reverb 75 sets no
        // button.
        EXPECT_EQ(d.GetSelection(IDC_SOUND_PROVIDERS), 1);
        for (int id = IDC_SOUND_REVERB_FIRST; id <= IDC_SOUND_REVERB_LAST; ++id)
            EXPECT_EQ(d.GetCheck(id), 0);
        EXPECT_EQ(d.GetText(IDC_SOUND_3D_VOICES), "16");
        d.TypeText(IDC_SOUND_2D_VOICES, "x");
        d.Command(1);
    });
    EXPECT_FALSE(g_bSoundChosen);
    EXPECT_EQ(SelectSoundProvider(nullptr, true), 1);
    EXPECT_TRUE(g_bSoundChosen);
    EXPECT_EQ(g_nSoundProvider, 7);
    EXPECT_EQ(g_szSoundProviderName, "Dolby Surround");
    EXPECT_EQ(g_nReverb, 75u);
    EXPECT_EQ(g_n2DVoices, 0u);
    EXPECT_EQ(g_pRegistry->GetDword("Sound Provider", 9), 7u);
    EXPECT_THAT(GetSoundOptions(), ElementsAre("++3dsoundprovider", "7", "++3dsoundprovidername",
                                               "Dolby Surround", "++max3dvoices", "16",
                                               "++maxswvoices", "0", "++reverblevel", "0.750000"));
    // "No 3D sound" and reverb 30, under a locale that writes a decimal comma.
    runner.steps["3DSOUND"].push_back([](CDialogModel& d) {
        d.SelectRow(IDC_SOUND_PROVIDERS, 0);
        d.Command(IDC_SOUND_REVERB_FIRST + 1);
        d.Command(IDC_SOUND_REVERB_FIRST + 4);
        d.Command(IDC_SOUND_REVERB_FIRST + 1);
        EXPECT_EQ(d.GetCheck(IDC_SOUND_REVERB_FIRST + 4), 0);
        d.Command(1);
    });
    EXPECT_EQ(SelectSoundProvider(nullptr, true), 1);
    EXPECT_EQ(g_nSoundProvider, 0);
    EXPECT_EQ(g_szSoundProviderName, "No 3D sound");
    // A numeric locale with a decimal comma made for the test (the machine may
    // have none): only its LC_NUMERIC, in ASCII, which localedef makes in
    // milliseconds (a whole de_DE.UTF-8 takes seconds of processor time, a
    // minute on a busy machine). localedef warns of the other categories and
    // says so in its status; setlocale shows whether the locale was made.
    const std::string folder = (root / "locale").string();
    fs::create_directories(folder);
    Write(root / "comma.src", "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                              "grouping -1\nEND LC_NUMERIC\n");
    const std::string make = "localedef -c -i '" + (root / "comma.src").string() +
                             "' -f ANSI_X3.4-1968 '" + folder + "/comma' >/dev/null 2>&1";
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    ::setenv("LOCPATH", folder.c_str(), 1);
    const int nMade = std::system(make.c_str());
    const bool made = nMade != -1 && std::setlocale(LC_NUMERIC, "comma") != nullptr;
    char sample[32];
    std::snprintf(sample, sizeof sample, "%f", 0.5);
    const std::vector<std::string> options = GetSoundOptions();
    std::setlocale(LC_NUMERIC, old.c_str());
    ::unsetenv("LOCPATH");
    if (made) {
        EXPECT_STREQ(sample, "0,500000");
    }
    ASSERT_EQ(options.size(), 10u);
    EXPECT_EQ(options[9], "0.300000");
    // Cancel changes nothing.
    runner.steps["3DSOUND"].push_back([](CDialogModel& d) { d.Command(2); });
    g_bSoundChosen = false;
    EXPECT_EQ(SelectSoundProvider(nullptr, true), 0);
    EXPECT_FALSE(g_bSoundChosen);
    // A stored name above 260 characters is taken as empty.
    g_pRegistry->SetString("Sound Provider Name", std::string(261, 'n').c_str());
    LoadSoundSettings();
    EXPECT_EQ(g_szSoundProviderName, "");
}

}  // namespace
