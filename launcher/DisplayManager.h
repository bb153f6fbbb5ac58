#pragma once
// The display choice of the main dialog's "&Display..." button.
#include "DialogModel.h"

// Warns once (string 18, OK and Cancel; "Display Warned" then set), looks
// for the render libraries and shows the DISPLAY dialog; string 51 when
// there is no render library. The dialog's result, or 0 when it was not
// shown. This build has no render libraries.
int ShowDisplayDialog(CDialogModel* owner);
