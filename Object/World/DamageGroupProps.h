#pragma once
// The level properties of the damage aggregate's destruction group, as the
// damage, destructible and destructible world models declare them last in
// their tables (the aggregate reads them itself at precreate). nGroup is the
// group flag of the debris kinds.
#include "Module/ClassRegistry.h"

#define DAMAGE_GROUP_PROPERTIES(nGroup)                                                            \
    PropBool("Destructible", false), PropString("DestructTrigger", ""),                            \
        PropString("DestructMessage", ""), PropLongInt("Debris", 0, PROPFLAG_GROUP | (nGroup)),    \
        PropBool("Stone", false, (nGroup)), PropBool("Metal", false, (nGroup)),                    \
        PropBool("Wood", false, (nGroup)), PropBool("Energy", false, (nGroup)),                    \
        PropBool("Glass", false, (nGroup)), PropBool("Terrain", false, (nGroup)),                  \
        PropBool("Plastic", false, (nGroup)), PropBool("Flesh", false, (nGroup)),                  \
        PropBool("Liquid", false, (nGroup)), PropBool("Exploding", false, (nGroup)),               \
        PropBool("Custom", false, (nGroup)), PropString("CustomFxName", "", (nGroup)),             \
        PropReal("DamageRadius", 0.0f, (nGroup)), PropLongInt("DamageAmount", 0, (nGroup))
