#include "DisplayManager.h"

#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherStrings.h"

int ShowDisplayDialog(CDialogModel* owner)
{
    if (g_bDisplayWarned == 0) {
        if (ShowLauncherMessage(owner, IDS_DISPLAY_WARNING, kMbOkCancel) != kIdOk)
            return 0;
        g_bDisplayWarned = 1;
    }
    ShowLauncherMessage(owner, IDS_NO_RENDERERS, kMbOk | kMbIconWarning);
    return 0;
}
