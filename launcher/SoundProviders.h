#pragma once
// The 3D sound provider choice of the advanced options: the sound library's
// providers, each sorted into a kind by its name, the dialog "3DSOUND" that
// chooses one with the numbers of voices and the reverb, and the stored
// choice.
#include "DialogModel.h"

#include <cstdint>
#include <memory>
#include <string>

enum : int {
    IDC_SOUND_PROVIDERS = 1075,
    IDC_SOUND_3D_VOICES = 1076,
    IDC_SOUND_2D_VOICES = 1077,
    IDC_SOUND_REVERB_FIRST = 1078,  // 0, 30, 60, 100, 125, 150 percent
    IDC_SOUND_REVERB_LAST = 1083,
};

// The longest provider name kept; a longer provider is left out.
constexpr std::size_t kProviderNameMax = 260;

struct SoundProviderEntry {
    intptr_t hProvider = 0;
    int32_t nKind = 0;
    std::string szName;
    std::unique_ptr<SoundProviderEntry> pNext;
};

// The providers, the newest entry first.
class CSoundProviderList {
public:
    void Push(intptr_t provider, int32_t kind, std::string name);
    void Clear() { m_pHead.reset(); }
    int Count() const;
    const SoundProviderEntry* Head() const { return m_pHead.get(); }

private:
    std::unique_ptr<SoundProviderEntry> m_pHead;
};

// The provider list of this run (built by the first query that succeeded).
extern CSoundProviderList* g_pSoundProviders;

// The kind of a provider by its name (case matters): 2 EAX, 4 A3D, 1
// DirectSound3D hardware, 3 DirectSound3D software, 5 Intel RSX, 6 Miles 2D,
// 7 any other.
int32_t SoundProviderKind(const std::string& name);

// Builds g_pSoundProviders once per run (with `test`, providers that fail to
// open are left out); false when the output failed to open.
bool BuildProviderList(bool test);
// The number of providers: -1 when the player declined the query, 0 when
// there is none or the output failed.
int EnumerateSoundProviders();
// Stores the five sound values.
void SaveSoundSettings();
// Frees the provider list (at exit).
void FreeSoundProviders();

class CSoundDialog : public CDialogModel {
public:
    CSoundDialog();
    static DialogTemplate MakeTemplate();

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
};

// The whole choice: 1 when the player confirmed a provider. Without a
// provider, and asked to tell, shows string 65.
int SelectSoundProvider(CDialogModel* owner, bool tellWhenNone);
