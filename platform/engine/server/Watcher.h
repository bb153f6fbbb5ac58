#pragma once
// zserver -watch: follows named objects and the level's portals on the
// console, checked after every frame.
//
// For each watched name (the first object of that name):
//   "zserver: watch <name>: at (x, y, z); <t> s"          when it is first seen and
//                                                          whenever it has moved more
//                                                          than a unit since its last line
//   "zserver: watch <name>: stopped at (x, y, z); <t> s"  when it stands still for a
//                                                          frame away from its last line
//   "zserver: watch <name>: gone; <t> s"                  when no object has the name
//                                                          any more
// For every portal of the running level:
//   "zserver: portal <name>: open|closed (flags 0x..); <t> s"
//                                                          when it is first seen (a new
//                                                          level) and whenever its flags
//                                                          change
// <t> is the game time. Portal lines come only when some name is watched.
#include "engine/Engine.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zserver {

class Watcher {
public:
    Watcher(engine::Engine& eng, std::vector<std::string> names)
        : m_Engine(eng)
    {
        for (std::string& n : names)
            m_Watched.push_back(Watched{std::move(n)});
    }

    bool Empty() const { return m_Watched.empty(); }

    void Check()
    {
        if (m_Watched.empty())
            return;
        for (Watched& w : m_Watched)
            CheckObject(&w);
        CheckPortals();
    }

private:
    struct Watched {
        std::string m_sName;
        bool m_bSeen = false;   // a line was printed and the object is there
        Vector m_vLine{};       // where the last line put it
        Vector m_vLast{};       // where it stood after the previous frame
        bool m_bMoved = false;  // moved since the last line
    };

    static float Distance(const Vector& a, const Vector& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    void Line(const Watched& w, const char* sWhat, const Vector& v)
    {
        m_Engine.ConsolePrintf("zserver: watch %s: %s (%.1f, %.1f, %.1f); %.3f s",
                               w.m_sName.c_str(), sWhat, v.x, v.y, v.z, m_Engine.GetGameTime());
    }

    void CheckObject(Watched* w)
    {
        ObjHandle h = 0;
        const ObjListHandle hList = m_Engine.ListObjectsNamed(w->m_sName.c_str());
        if (hList != 0) {
            if (m_Engine.GetObjectListCount(hList) > 0)
                h = m_Engine.GetObjectListItem(hList, 0);
            m_Engine.FreeObjectList(hList);
        }
        Vector v{};
        if (h == 0 || m_Engine.GetPosition(h, &v) != 0) {
            if (w->m_bSeen)
                m_Engine.ConsolePrintf("zserver: watch %s: gone; %.3f s", w->m_sName.c_str(),
                                       m_Engine.GetGameTime());
            w->m_bSeen = false;
            return;
        }
        if (!w->m_bSeen || Distance(v, w->m_vLine) > 1.0f) {
            Line(*w, "at", v);
            w->m_vLine = v;
            w->m_bMoved = false;
        } else if (Distance(v, w->m_vLast) > 0.0f) {
            w->m_bMoved = true;
        } else if (w->m_bMoved) {
            Line(*w, "stopped at", v);
            w->m_vLine = v;
            w->m_bMoved = false;
        }
        w->m_bSeen = true;
        w->m_vLast = v;
    }

    void CheckPortals()
    {
        std::map<std::string, uint32_t> now;
        for (const auto& [name, flags] : m_Engine.ListPortals()) {
            now[name] = flags;
            const auto it = m_Portals.find(name);
            if (it != m_Portals.end() && it->second == flags)
                continue;
            m_Engine.ConsolePrintf("zserver: portal %s: %s (flags 0x%x); %.3f s", name.c_str(),
                                   (flags & 1u) != 0 ? "open" : "closed", flags,
                                   m_Engine.GetGameTime());
        }
        m_Portals = std::move(now);
    }

    engine::Engine& m_Engine;
    std::vector<Watched> m_Watched;
    std::map<std::string, uint32_t> m_Portals;
};

}  // namespace zserver
