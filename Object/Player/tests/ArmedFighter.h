#pragma once
// What the fights of an armed player share: the player's model with the
// gun's animations and keys, a cast of 1 s and the right hand, and the
// talent "Bolt", whose binding instance outlives its cast by seconds; the
// client's action message at a target.
#include <engine/EngineTypes.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace armed_fighter {

inline const char kModel[] = "anim Idle 2.0 1 16 40 16\n"
                             "anim IdleGun 2.0 1 16 40 16\n"
                             "anim Walk 1.0 1 16 40 16\n"
                             "anim Run 1.0 1 16 40 16\n"
                             "anim UnHolster 0.5 0 16 40 16\nkey 0.2 ATTACH\n"
                             "anim GunFire 0.5 0 16 40 16\nkey 0.2 FIRE\n"
                             "anim Holster 0.5 0 16 40 16\nkey 0.2 DETACH\n"
                             "anim Cast_1 1.0 0 16 40 16\n"
                             "anim RecoilFront 0.5 0 16 40 16\n"
                             "node RightHand 10 30 5\n";
inline const char kBolt[] = "BEGIN_SPELL \"Bolt\"\nSPELL_TYPE=TARGETING\nSUBTYPE=NONE\n"
                            "MODIFIER=BINDING\nCAST_ANI=\"Cast_1\"\nACT_OFFSET=0.05\n"
                            "BEGIN_PHASE CAST\nPHASE_LENGTH 0.1\nEND_PHASE\n"
                            "BEGIN_PHASE ACTIVE\nPHASE_LENGTH 5.0\n"
                            "BEGIN_EFFECT ALTER_ATTRIBUTES\nattribute=HEALTH\nAMOUNT=-1\n"
                            "Affectee=TARGET\nEND_EFFECT\nEND_PHASE\n"
                            "BEGIN_PHASE RESOLUTION\nPHASE_LENGTH 0.1\nEND_PHASE\nEND_SPELL\n";

// The payload of CMSG_PLAYER_ACTION: 2 casts the bolt, 4 fires, 5 shows
// the badge, at the target (no point).
inline std::vector<uint8_t> ActionAt(uint8_t nAction, ObjHandle hTarget)
{
    const std::string sKey = nAction == 2 ? "Bolt" : "";
    std::vector<uint8_t> d = {nAction, static_cast<uint8_t>(sKey.size()), 0};
    d.insert(d.end(), sKey.begin(), sKey.end());
    const size_t nAt = d.size();
    d.resize(nAt + 4 + 12, 0);
    std::memcpy(&d[nAt], &hTarget, 4);
    return d;
}

}  // namespace armed_fighter
