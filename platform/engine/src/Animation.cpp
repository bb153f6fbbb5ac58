// The animation service (AnimationService.h), and the engine's animation
// calls: playing, looping, the finished state, animation boxes and node
// placements.
#include "AnimationService.h"
#include "EngineCore.h"
#include "Math3D.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Laps of a looping animation whose keys one frame passes at most.
constexpr double kMaxLapsPerFrame = 16.0;
}  // namespace

std::shared_ptr<const ModelDesc> AnimationService::LoadModel(const std::string& sFile)
{
    std::string path;
    crt::FileResult found;
    found.m_eStatus = crt::FileStatus::Missing;
    if (!sFile.empty())
        found = m_Files.FindResource(sFile, &path);
    // Models not read share nothing: each name keeps its own default.
    const std::string key = found.Ok() ? path : "missing:" + sFile;
    auto it = m_Models.find(key);
    if (it != m_Models.end())
        return it->second;
    auto desc = std::make_shared<ModelDesc>(DefaultModel());
    std::string text, error;
    ModelDesc parsed;
    if (found.Ok())
        found = crt::ReadRegularFile(path, kMaxTextFileSize, &text);
    switch (found.m_eStatus) {
    case crt::FileStatus::Ok:
        if (ParseModelFile(text, &parsed, &error)) {
            *desc = std::move(parsed);
            if (desc->m_Anims.empty())
                desc->m_Anims = DefaultModel().m_Anims;
        } else {
            m_Console.PrintF("Model file %s (%s): %s", sFile.c_str(), path.c_str(), error.c_str());
        }
        break;
    case crt::FileStatus::Missing:
        // A model the resources do not have keeps the default quietly: a
        // deployment need not ship a model for every object.
        break;
    default:
        m_Console.PrintF("Model file %s (%s) not read: %s", sFile.c_str(), path.c_str(),
                         found.m_sWhy.c_str());
        break;
    }
    desc->m_sFile = sFile;
    m_Models[key] = desc;
    return desc;
}

void AnimationService::Advance(float fSeconds)
{
    std::vector<std::pair<ObjHandle, std::string>> keys;
    for (auto& [h, p] : m_Store.Entries()) {
        ObjectEntry& e = *p;
        if (!e.Live() || !e.m_pModel || e.m_nAnim < 0 || e.m_bAnimDone)
            continue;
        const ModelAnim& a = e.m_pModel->m_Anims[static_cast<size_t>(e.m_nAnim)];
        // A time from outside (a restored game) is held to the animation.
        double from = std::isfinite(e.m_fAnimTime)
                          ? std::clamp(e.m_fAnimTime, 0.0, static_cast<double>(a.m_fLength))
                          : 0.0;
        double to = from + fSeconds;
        // Keys in (from, to]; a key at 0 is passed on the first frame.
        // (A structured binding cannot be captured before C++20's P1091 in clang 14.)
        auto collect = [&, hObject = h](double lo, double hi, bool includeLo) {
            for (const ModelKey& k : a.m_Keys) {
                if ((includeLo ? k.m_fTime >= lo : k.m_fTime > lo) && k.m_fTime <= hi)
                    keys.emplace_back(hObject, k.m_sText);
            }
        };
        const bool first = from == 0.0;
        if (a.m_fLength <= 0.0f) {
            collect(0.0, 0.0, first);
            if (!e.m_bAnimLoop)
                e.m_bAnimDone = true;
            e.m_fAnimTime = 0.0;
            continue;
        }
        if (to < a.m_fLength) {
            collect(from, to, first);
            e.m_fAnimTime = to;
        } else if (!e.m_bAnimLoop) {
            collect(from, a.m_fLength, first);
            e.m_fAnimTime = a.m_fLength;
            e.m_bAnimDone = true;
        } else {
            collect(from, a.m_fLength, first);
            double rest = to - a.m_fLength;
            // A frame longer than the animation passes the keys once per lap,
            // for at most kMaxLapsPerFrame laps (a very short animation or a
            // far-off restored time must not stall the frame).
            const double laps = std::floor(rest / a.m_fLength);
            if (laps >= 1.0) {
                for (double i = 0; i < std::min(laps, kMaxLapsPerFrame); i += 1.0)
                    collect(0.0, a.m_fLength, true);
                rest = std::fmod(rest, static_cast<double>(a.m_fLength));
                if (!(rest >= 0.0 && rest < a.m_fLength))
                    rest = 0.0;
            }
            collect(0.0, rest, true);
            e.m_fAnimTime = rest;
        }
    }
    DispatchScope scope(m_Life);
    for (const auto& [h, text] : keys) {
        ObjectEntry* e = m_Store.FindLive(h);
        if (e == nullptr)
            continue;
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        m_Life.SendEngineMsg(*e, ENGMSG_ANIMKEY, buf.data(), 0.0f);
    }
}

namespace {
const ModelAnim* CurrentAnim(const ObjectEntry* e)
{
    if (e == nullptr || !e->m_pModel || e->m_nAnim < 0)
        return nullptr;
    return &e->m_pModel->m_Anims[static_cast<size_t>(e->m_nAnim)];
}
}  // namespace

int32_t Engine::FindAnimation(ObjHandle hObject, const char* sName)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr || !e->m_pModel || sName == nullptr)
        return -1;
    return e->m_pModel->FindAnim(sName);
}

int32_t Engine::CurrentAnimation(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr ? e->m_nAnim : -1;
}

std::string Engine::CurrentAnimationName(ObjHandle hObject) const
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr || !e->m_pModel || e->m_nAnim < 0 ||
        static_cast<size_t>(e->m_nAnim) >= e->m_pModel->m_Anims.size())
        return "";
    return e->m_pModel->m_Anims[static_cast<size_t>(e->m_nAnim)].m_sName;
}

void Engine::PlayAnimation(ObjHandle hObject, int32_t nAnim)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr || !e->m_pModel || nAnim < 0 ||
        static_cast<size_t>(nAnim) >= e->m_pModel->m_Anims.size())
        return;
    if (e->m_nAnim == nAnim && !e->m_bAnimDone)
        return;  // already playing
    e->m_nAnim = nAnim;
    e->m_fAnimTime = 0.0;
    e->m_bAnimDone = false;
    e->m_bAnimLoop =
        e->m_pModel->m_Anims[static_cast<size_t>(nAnim)].m_bLoop;  // SetAnimationLoop overrides
}

void Engine::RestartAnimation(ObjHandle hObject)
{
    ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr)
        return;
    e->m_fAnimTime = 0.0;
    e->m_bAnimDone = false;
}

void Engine::SetAnimationLoop(ObjHandle hObject, bool bLoop)
{
    if (ObjectEntry* e = m->FindMade(hObject))
        e->m_bAnimLoop = bLoop;
}

bool Engine::GetAnimationLoop(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    return e != nullptr && e->m_bAnimLoop;
}

uint32_t Engine::AnimationStatus(ObjHandle hObject)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (CurrentAnim(e) == nullptr)
        return 1;  // nothing plays: finished
    return e->m_bAnimDone ? 1u : 0u;
}

uint32_t Engine::UtilityImpl::GetAnimationBox(ObjHandle hObject, int32_t nAnim, Vector* pOut)
{
    const ObjectEntry* e = m_e.m->FindMade(hObject);
    if (pOut != nullptr)
        *pOut = Vector{};
    if (e == nullptr || !e->m_pModel || nAnim < 0 ||
        static_cast<size_t>(nAnim) >= e->m_pModel->m_Anims.size())
        return 1;
    if (pOut != nullptr)
        *pOut = e->m_pModel->m_Anims[static_cast<size_t>(nAnim)].m_vDims;
    return 0;
}

bool Engine::GetNodePlacement(ObjHandle hObject, const char* sNode, Vector* pPos, Rotation* pRot)
{
    const ObjectEntry* e = m->FindMade(hObject);
    if (e == nullptr) {
        if (pPos != nullptr)
            *pPos = Vector{};
        if (pRot != nullptr)
            *pRot = Rotation{};
        return false;
    }
    if (pPos != nullptr)
        *pPos = e->m_vPos;
    if (pRot != nullptr)
        *pRot = e->m_rRot;
    const ModelPoint* node =
        e->m_pModel && sNode != nullptr ? e->m_pModel->FindNode(sNode) : nullptr;
    if (node == nullptr)
        return false;
    if (pPos != nullptr)
        *pPos = Add(e->m_vPos, QRotate(e->m_rRot, Mul(node->m_vPos, e->m_vScale)));
    return true;
}

}  // namespace engine
