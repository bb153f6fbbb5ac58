#pragma once
// The 3D sound provider choice of the advanced options.
#include "DialogModel.h"

// The whole choice: 1 when the player confirmed a provider. Without a
// provider, and asked to tell, shows string 65. This build finds none.
int SelectSoundProvider(CDialogModel* owner, bool tellWhenNone);
