#pragma once
// The delayed commands' stored form (CCommandMgr::Save) read past without
// being kept, for a block that holds more of its owner's after it.
#include <engine/EngineTypes.h>

// Reads past the stored form (an older one without held texts too) from the
// message's position: the message is left after the command manager's part.
void SkipSavedCommands(MessageHandle hRead);
