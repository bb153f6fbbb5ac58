#include "SoundProviders.h"

#include "LauncherDialogs.h"
#include "LauncherStrings.h"

int SelectSoundProvider(CDialogModel* owner, bool tellWhenNone)
{
    if (tellWhenNone)
        ShowLauncherMessage(owner, IDS_NO_SOUND_PROVIDERS, kMbOk | kMbIconInformation);
    return 0;
}
