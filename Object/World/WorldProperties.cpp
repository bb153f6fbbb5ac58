#include "World/WorldProperties.h"

#include "Framework/SaveGuard.h"
#include "Module/ClassRegistry.h"
#include "Module/EngineInterface.h"
#include "Framework/SavedText.h"

#include <runtime/PlainText.h>

#include <cstdio>

BEGIN_PROPERTIES(WorldProperties)
PropString("Name", "noname", PROPFLAG_HIDDEN), PropVector("Pos", 0.0f, 0.0f, 0.0f, PROPFLAG_HIDDEN),
    PropRotation("Rotation", PROPFLAG_HIDDEN), PropString("WorldName", ""),
    PropString("Author", ""), PropString("MusicDirectory", ""), PropString("MusicControlFile", ""),
    PropString("StartCutscene", ""), PropString("EndCutscene", ""), PropBool("FogEnable", false),
    PropColor("FogColor", 127.0f, 127.0f, 127.0f), PropReal("FogNearZ", 1.0f),
    PropReal("FogFarZ", 5000.0f), PropBool("SkyFog", false), PropReal("SkyFogNearZ", 100.0f),
    PropReal("SkyFogFarZ", 1000.0f), PropReal("FarZ", 5000.0f),
    PropColor("ModelAdd", 0.0f, 0.0f, 0.0f), PropColor("ModelDirAdd", 0.0f, 0.0f, 0.0f),
    PropString("PanSkyTexture", ""), PropBool("PanSky", false), PropReal("PanSkyOffsetX", 10.0f),
    PropReal("PanSkyOffsetZ", 10.0f), PropReal("PanSkyScaleX", 10.0f),
    PropReal("PanSkyScaleZ", 10.0f), PropVector("Gravity", 0.0f, -2000.0f, 0.0f),
    PropString("EnvironmentMap", ""),
    PropString("SoftSky", "textures\\environmentmaps\\clouds\\clouds"),
    END_PROPERTIES REGISTER_CLASS(WorldProperties, CQelBase, 8, nullptr, nullptr)

        namespace
{
    constexpr const char* kDefaultSoftSky = "textures\\environmentmaps\\clouds\\clouds";
    // String properties are read with at most this many characters.
    constexpr uint32_t kMaxStringChars = 500;

    // Every console variable the object may publish; all are emptied when it goes.
    constexpr const char* kVariables[] = {"WorldName",     "Author",         "StartCutscene",
                                          "EndCutscene",   "MusicDirectory", "MusicControlFile",
                                          "FogEnable",     "FogR",           "FogG",
                                          "FogB",          "FogNearZ",       "FogFarZ",
                                          "SkyFog",        "SkyFogNearZ",    "SkyFogFarZ",
                                          "FarZ",          "ModelAddR",      "ModelAddG",
                                          "ModelAddB",     "ModelDirAddR",   "ModelDirAddG",
                                          "ModelDirAddB",  "PanSky",         "PanSkyTexture",
                                          "PanSkyOffsetX", "PanSkyOffsetZ",  "PanSkyScaleX",
                                          "PanSkyScaleZ",  "EnvironmentMap", "SoftSky"};
    static_assert(std::size(kVariables) == WorldProperties::kMaxVariables);

    // The order the properties are published in.
    enum class Kind { String, Bool, Real, Color, Gravity, SoftSky };
    struct PublishedProp {
        const char* sProperty;
        Kind kind;
        const char* sVar[3];  // the variable(s); a colour has three
    };
    constexpr PublishedProp kPublishOrder[] = {
        {"WorldName", Kind::String, {"WorldName"}},
        {"Author", Kind::String, {"Author"}},
        {"StartCutscene", Kind::String, {"StartCutscene"}},
        {"EndCutscene", Kind::String, {"EndCutscene"}},
        {"MusicDirectory", Kind::String, {"MusicDirectory"}},
        {"MusicControlFile", Kind::String, {"MusicControlFile"}},
        {"FogEnable", Kind::Bool, {"FogEnable"}},
        {"FogNearZ", Kind::Real, {"FogNearZ"}},
        {"FogFarZ", Kind::Real, {"FogFarZ"}},
        {"FogColor", Kind::Color, {"FogR", "FogG", "FogB"}},
        {"FarZ", Kind::Real, {"FarZ"}},
        {"SkyFog", Kind::Bool, {"SkyFog"}},
        {"SkyFogNearZ", Kind::Real, {"SkyFogNearZ"}},
        {"SkyFogFarZ", Kind::Real, {"SkyFogFarZ"}},
        {"ModelAdd", Kind::Color, {"ModelAddR", "ModelAddG", "ModelAddB"}},
        {"ModelDirAdd", Kind::Color, {"ModelDirAddR", "ModelDirAddG", "ModelDirAddB"}},
        {"PanSky", Kind::Bool, {"PanSky"}},
        {"EnvironmentMap", Kind::String, {"EnvironmentMap"}},
        {"PanSkyTexture", Kind::String, {"PanSkyTexture"}},
        {"PanSkyOffsetX", Kind::Real, {"PanSkyOffsetX"}},
        {"PanSkyOffsetZ", Kind::Real, {"PanSkyOffsetZ"}},
        {"PanSkyScaleX", Kind::Real, {"PanSkyScaleX"}},
        {"PanSkyScaleZ", Kind::Real, {"PanSkyScaleZ"}},
        {"Gravity", Kind::Gravity, {}},
        {"SoftSky", Kind::SoftSky, {"SoftSky"}},
    };

    std::string RealText(float f)
    {
        char s[64];
        crt::FormatText(s, sizeof s, "%f", static_cast<double>(f));
        return s;
    }
}  // namespace

WorldProperties::WorldProperties()
    : CQelBase(OBJTYPE_PLAIN),
      m_bGravitySet(false),
      m_vGravity{0.0f, 0.0f, 0.0f}
{
}

// Empties every variable it may have published; the world gravity stays.
WorldProperties::~WorldProperties()
{
    if (!g_pEngine)
        return;
    for (const char* sVar : kVariables)
        g_pEngine->SetConsoleVar(sVar, "");
}

uint32_t WorldProperties::OnEngineMessage(uint32_t msgId, void* pData, float fData)
{
    switch (msgId) {
    case ENGMSG_PRECREATE:
        if (g_pEngine)
            ReadAndPublish();
        break;
    case ENGMSG_FIRSTUPDATE:
        if (g_pEngine)
            g_pEngine->SetActivity(m_hObject, ACTIVITY_ASLEEP);
        break;
    case ENGMSG_SAVE: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            Save(h);
        return nResult;
    }
    case ENGMSG_LOAD: {
        const uint32_t nResult = CQelBase::OnEngineMessage(msgId, pData, fData);
        if (const MessageHandle h = EngineDataToHandle(pData); h && g_pEngine)
            if (!Load(h))
                return 1;
        return nResult;
    }
    default: break;
    }
    return CQelBase::OnEngineMessage(msgId, pData, fData);
}

void WorldProperties::Publish(const char* sName, const char* sValue)
{
    g_pEngine->SetConsoleVar(sName, sValue);
    m_Published.emplace_back(sName, sValue);
}

// Reads the properties the object's data holds and publishes each; a missing
// property publishes nothing, except SoftSky, which is always published.
void WorldProperties::ReadAndPublish()
{
    m_Published.clear();
    for (const PublishedProp& prop : kPublishOrder) {
        switch (prop.kind) {
        case Kind::String:
        case Kind::SoftSky: {
            char sText[kMaxStringChars + 1] = {};
            const bool bFound = g_pEngine->ReadPropString(prop.sProperty, sText, sizeof sText) == 0;
            if (prop.kind == Kind::SoftSky)
                Publish(prop.sVar[0], bFound && sText[0] ? sText : kDefaultSoftSky);
            else if (bFound && sText[0])
                Publish(prop.sVar[0], sText);
            break;
        }
        case Kind::Bool: {
            bool b = false;
            if (g_pEngine->ReadPropBool(prop.sProperty, &b) == 0)
                Publish(prop.sVar[0], b ? "1" : "0");
            break;
        }
        case Kind::Real: {
            float f = 0.0f;
            if (g_pEngine->ReadPropReal(prop.sProperty, &f) == 0)
                Publish(prop.sVar[0], RealText(f).c_str());
            break;
        }
        case Kind::Color: {
            Vector c{};
            if (g_pEngine->ReadPropColor(prop.sProperty, &c) == 0) {
                Publish(prop.sVar[0], RealText(c.x).c_str());
                Publish(prop.sVar[1], RealText(c.y).c_str());
                Publish(prop.sVar[2], RealText(c.z).c_str());
            }
            break;
        }
        case Kind::Gravity: {
            Vector g{};
            if (g_pEngine->ReadPropVector(prop.sProperty, &g) == 0) {
                g_pEngine->SetWorldGravity(g);
                m_vGravity = g;
                m_bGravitySet = true;
            }
            break;
        }
        }
    }
}

// Between guard words: the count of published variables, each name and text,
// then whether the gravity was set and the gravity.
void WorldProperties::Save(MessageHandle hWrite) const
{
    WriteSaveGuard(hWrite);
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_Published.size()));
    for (const auto& [sName, sValue] : m_Published) {
        g_pEngine->WriteString(hWrite, sName.c_str());
        g_pEngine->WriteString(hWrite, sValue.c_str());
    }
    g_pEngine->WriteByte(hWrite, m_bGravitySet ? 1 : 0);
    g_pEngine->WriteVector(hWrite, m_vGravity);
    WriteSaveGuard(hWrite);
}

// Publishes the saved variables again and sets the saved gravity. A count
// above the most the object publishes, or beyond the bytes left, fails the load.
bool WorldProperties::Load(MessageHandle hRead)
{
    ReadSaveGuard(hRead, "WorldProperties", 1);
    const uint32_t nCount = g_pEngine->ReadDWord(hRead);
    // Each variable takes at least two bytes (two empty strings).
    if (nCount > kMaxVariables || nCount > g_pEngine->GetMessageBytesLeft(hRead) / 2) {
        g_pEngine->ConsolePrintf("WorldProperties: saved variable count %u is not valid\n", nCount);
        return false;
    }
    std::vector<std::pair<std::string, std::string>> published;
    for (uint32_t i = 0; i < nCount; ++i) {
        std::string sName = ReadSavedString(hRead);
        std::string sValue = ReadSavedString(hRead);
        published.emplace_back(std::move(sName), std::move(sValue));
    }
    const bool bGravitySet = g_pEngine->ReadByte(hRead) != 0;
    Vector vGravity{};
    g_pEngine->ReadVector(hRead, &vGravity);
    ReadSaveGuard(hRead, "WorldProperties", 2);

    m_Published.clear();
    for (const auto& [sName, sValue] : published)
        if (!sName.empty())
            Publish(sName.c_str(), sValue.c_str());
    m_bGravitySet = bGravitySet;
    m_vGravity = vGravity;
    if (m_bGravitySet)
        g_pEngine->SetWorldGravity(m_vGravity);
    return true;
}
