#pragma once
// Model description files: the stand-in's text form of a model, found by the
// model file name of an object (path mapped like every resource).
//
// One statement per line; blank lines and '#' comments are ignored.
//   anim <name> <length seconds> <loop 0|1> <half box x y z>   (none negative)
//   key <time seconds> <text...>      a key of the last animation; the text
//                                     (first word = key name) reaches the
//                                     object in ENGMSG_ANIMKEY when played past
//   node <name> <x y z>               a node, in model space
//   point <name> <x y z>              a named point, in model space
// A missing or unreadable model gets the default model: one looping
// animation "static_model" of length 0 with a 16 x 16 x 16 half box, no
// nodes and no points.
#include "engine/EngineTypes.h"

#include <string>
#include <vector>

namespace engine {

struct ModelKey {
    float m_fTime = 0.0f;
    std::string m_sText;
};

struct ModelAnim {
    std::string m_sName;
    float m_fLength = 0.0f;
    bool m_bLoop = false;
    Vector m_vDims;
    std::vector<ModelKey> m_Keys;  // sorted by time
};

struct ModelPoint {
    std::string m_sName;
    Vector m_vPos;
};

struct ModelDesc {
    std::string m_sFile;
    bool m_bDefault = false;
    std::vector<ModelAnim> m_Anims;
    std::vector<ModelPoint> m_Nodes;
    std::vector<ModelPoint> m_Points;

    int32_t FindAnim(const std::string& sName) const;  // exact, then without regard to case; -1
    const ModelPoint* FindNode(const std::string& sName) const;
    const ModelPoint* FindPoint(const std::string& sName) const;
};

ModelDesc DefaultModel();

// -> true; false with "line N: what" in *pError.
bool ParseModelFile(const std::string& sText, ModelDesc* pOut, std::string* pError);

}  // namespace engine
