#pragma once
// The world file "<world>.dat": a text description of one level.
//
// One statement per line; blank lines and lines starting with '#' are
// ignored. Statements:
//   bounds <minx miny minz> <maxx maxy maxz>   world bounds (default: the boxes' extent)
//   box <minx miny minz> <maxx maxy maxz>      static solid world geometry
//   brush <name> <min xyz> <max xyz>           a named brush: a world model or
//                                              volume whose file name is <name>
//                                              gets this box (position = its centre)
//   portal <name> <flags>                      a portal of the level (the engine's
//                                              visibility link between areas) and its
//                                              flags at the start (bit 0x1 = open)
//   ramp <minx minz> <maxx maxz> <nx ny nz> <d>  a sloped solid: the half-space below the
//                                              plane n.p = d (ny > 0; n is normalised), within
//                                              the x/z rectangle
//   object <ClassName>                         starts an object of that class
//     <PropertyName> <value>                   one property per line (value = the rest
//                                              of the line, trimmed, "..." removed);
//                                              typed by the class's property table
//   end                                        ends the object
// Numbers may be separated by blanks or commas.
#include "engine/EngineTypes.h"

#include "PropertySet.h"

#include <string>
#include <vector>

namespace engine {

struct WorldBox {
    Vector m_vMin;
    Vector m_vMax;
};

struct WorldBrush {
    std::string m_sName;
    WorldBox m_Box;
};

struct WorldRamp {
    float m_fMinX = 0, m_fMinZ = 0, m_fMaxX = 0, m_fMaxZ = 0;
    Vector m_vNormal;  // unit length, y > 0
    float m_fD = 0;    // plane n.p = d
    bool Covers(float x, float z) const
    {
        return x >= m_fMinX && x <= m_fMaxX && z >= m_fMinZ && z <= m_fMaxZ;
    }
    float HeightAt(float x, float z) const
    {
        return (m_fD - m_vNormal.x * x - m_vNormal.z * z) / m_vNormal.y;
    }
};

struct WorldPortal {
    std::string m_sName;
    uint32_t m_dwFlags = 0;
};

struct WorldObject {
    std::string m_sClass;
    int m_nLine = 0;
    PropertySet m_Props;
};

struct WorldDesc {
    bool m_bHasBounds = false;
    WorldBox m_Bounds;
    std::vector<WorldBox> m_Boxes;
    std::vector<WorldBrush> m_Brushes;
    std::vector<WorldRamp> m_Ramps;
    std::vector<WorldPortal> m_Portals;
    std::vector<WorldObject> m_Objects;

    const WorldBrush*
    FindBrush(const std::string& sName) const;  // exact, then without regard to case
    WorldBox Bounds() const;  // the given bounds, or the extent of the boxes and brushes
};

// -> true; false with "line N: what" in *pError (nothing of the file is used
// then). A text holding a NUL byte is refused ("line N: holds a NUL byte").
bool ParseWorldFile(const std::string& sText, WorldDesc* pOut, std::string* pError);
// The line (1-based) of the text's first NUL byte -> 0 when it holds none.
int LineOfNulByte(const std::string& sText);
// Whether the text holds a line other than blanks and '#' comments.
bool HasStatement(const std::string& sText);

}  // namespace engine
