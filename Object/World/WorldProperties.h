#pragma once
// WorldProperties: the one object per level that carries the world's
// settings (name, author, cut-scenes, music, fog, far plane, sky, model
// lighting, environment map, gravity). It publishes them as console
// variables, which the clients read, and sets the world gravity. It keeps
// what it published so that a restored level publishes the same again.
#include "Framework/QelBase.h"

#include <string>
#include <utility>
#include <vector>

class WorldProperties : public CQelBase {
public:
    WorldProperties();
    ~WorldProperties() override;

    uint32_t OnEngineMessage(uint32_t msgId, void* pData, float fData) override;

    // Most variables one object publishes (and a save may hold).
    static constexpr uint32_t kMaxVariables = 30;

    // Each variable published, with its text, in the order published.
    std::vector<std::pair<std::string, std::string>> m_Published;
    bool m_bGravitySet;  // whether the level's Gravity was set
    Vector m_vGravity;

private:
    void ReadAndPublish();
    void Publish(const char* sName, const char* sValue);
    void Save(MessageHandle hWrite) const;
    bool Load(MessageHandle hRead);
};

DECLARE_CLASS_RECORD(WorldProperties);
