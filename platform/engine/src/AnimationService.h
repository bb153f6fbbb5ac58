#pragma once
// Models and animation as a service of their own: the model descriptions read
// from files (format in ModelFile.h), kept by resolved path, and the playing
// animation of each model object advanced once a frame, its keys sent
// (ENGMSG_ANIMKEY with the key text as it is written) through the object
// life's calls into the module.
#include "engine/Engine.h"

#include "ConsoleService.h"
#include "FileService.h"
#include "ModelFile.h"
#include "ObjectLife.h"
#include "ObjectStore.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class AnimationService {
public:
    AnimationService(ObjectStore& store, ObjectLife& life, FileService& files,
                     ConsoleService& console)
        : m_Store(store),
          m_Life(life),
          m_Files(files),
          m_Console(console)
    {
    }

    // The model of a file name (read once; a missing or bad file gets the
    // default model, and says why on the console).
    std::shared_ptr<const ModelDesc> LoadModel(const std::string& sFile);
    // Advances every playing animation by fSeconds, then sends the keys passed.
    void Advance(float fSeconds);

private:
    ObjectStore& m_Store;
    ObjectLife& m_Life;
    FileService& m_Files;
    ConsoleService& m_Console;
    std::map<std::string, std::shared_ptr<const ModelDesc>> m_Models;  // by resolved path
};

}  // namespace engine
