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
//   "zserver: watch <name>: animation <anim>; <t> s"      when the animation its model
//                                                          plays changes (first seen too)
// For every portal of the running level:
//   "zserver: portal <name>: open|closed (flags 0x..); <t> s"
//                                                          when it is first seen (a new
//                                                          level) and whenever its flags
//                                                          change
// <t> is the game time. Portal lines come only when some name is watched.
//
// Two more forms take samples at given game times instead (each line once,
// at the first frame whose game time has reached the sample's time):
//   <name>@<t1>,<t2>,...[/<units>]
//     "zserver: watch <name> at <t> s: (x, y, z)"   (or ": gone")
//     after the last sample, when there are two or more:
//     "zserver: watch <name>: moved <d> units from <t1> s to <tn> s"
//       with d the horizontal distance between the first and the last
//       sample, followed by " (at least <units>)" when a least distance was
//       given and reached; otherwise the line says "moved only <d> units
//       ..., less than <units>" and the run counts as failed.
//   class:<class>[@<t1>,<t2>,...]
//     "zserver: watch class <class>: <n> objects; <t> s", then one
//     "zserver: watch class <class>: <name> at (x, y, z)" per object of the
//     class or one deriving from it (engine order); without times whenever
//     the count changes.
#include "engine/Engine.h"
#include "runtime/PlainText.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zserver {

class Watcher {
public:
    Watcher(engine::Engine& eng, std::vector<std::string> names)
        : m_Engine(eng)
    {
        for (std::string& n : names) {
            if (n.rfind("class:", 0) == 0 || n.find('@') != std::string::npos)
                m_Sampled.push_back(ParseSampled(n));
            else
                m_Watched.push_back(Watched{std::move(n)});
        }
    }

    bool Empty() const { return m_Watched.empty() && m_Sampled.empty(); }
    // A sampled name fell short of its least distance.
    bool Failed() const { return m_bFailed; }

    void Check()
    {
        for (Sampled& s : m_Sampled)
            CheckSampled(&s);
        if (m_Watched.empty())
            return;
        for (Watched& w : m_Watched)
            CheckObject(&w);
        CheckPortals();
    }

private:
    struct Sampled {
        std::string m_sName;  // object or class name
        bool m_bClass = false;
        std::vector<float> m_Times;
        size_t m_nNext = 0;
        float m_fLeast = -1.0f;  // least distance between first and last sample
        bool m_bHaveFirst = false;
        Vector m_vFirst{}, m_vLast{};
        float m_fFirstTime = 0.0f, m_fLastTime = 0.0f;
        int m_nLastCount = -1;  // class form without times
    };

    static Sampled ParseSampled(const std::string& sText)
    {
        Sampled s;
        std::string rest = sText;
        if (rest.rfind("class:", 0) == 0) {
            s.m_bClass = true;
            rest = rest.substr(6);
        }
        const size_t at = rest.find('@');
        s.m_sName = rest.substr(0, at);
        if (at == std::string::npos)
            return s;
        std::string times = rest.substr(at + 1);
        const size_t slash = times.find('/');
        if (slash != std::string::npos) {
            s.m_fLeast = static_cast<float>(crt::ReadDouble(times.c_str() + slash + 1));
            times = times.substr(0, slash);
        }
        std::istringstream in(times);
        std::string t;
        while (std::getline(in, t, ','))
            if (!t.empty())
                s.m_Times.push_back(static_cast<float>(crt::ReadDouble(t.c_str())));
        return s;
    }

    ObjHandle FirstNamed(const std::string& sName)
    {
        ObjHandle h = 0;
        const ObjListHandle hList = m_Engine.ListObjectsNamed(sName.c_str());
        if (hList != 0) {
            if (m_Engine.GetObjectListCount(hList) > 0)
                h = m_Engine.GetObjectListItem(hList, 0);
            m_Engine.FreeObjectList(hList);
        }
        return h;
    }

    void CheckSampled(Sampled* s)
    {
        const float t = m_Engine.GetGameTime();
        if (s->m_bClass) {
            const ClassHandle hClass = m_Engine.FindClass(s->m_sName.c_str());
            std::vector<ObjHandle> objects;
            for (ObjHandle h = m_Engine.NextActiveObject(0); h != 0;
                 h = m_Engine.NextActiveObject(h))
                if (hClass != 0 && m_Engine.ClassDerivesFrom(m_Engine.GetClassOf(h), hClass))
                    objects.push_back(h);
            for (ObjHandle h = m_Engine.NextInactiveObject(0); h != 0;
                 h = m_Engine.NextInactiveObject(h))
                if (hClass != 0 && m_Engine.ClassDerivesFrom(m_Engine.GetClassOf(h), hClass))
                    objects.push_back(h);
            bool bPrint = false;
            if (s->m_Times.empty()) {
                bPrint = static_cast<int>(objects.size()) != s->m_nLastCount;
            } else {
                while (s->m_nNext < s->m_Times.size() && t >= s->m_Times[s->m_nNext]) {
                    ++s->m_nNext;
                    bPrint = true;
                }
            }
            if (!bPrint)
                return;
            s->m_nLastCount = static_cast<int>(objects.size());
            m_Engine.ConsolePrintf("zserver: watch class %s: %zu objects; %.3f s",
                                   s->m_sName.c_str(), objects.size(), t);
            for (ObjHandle h : objects) {
                Vector v{};
                m_Engine.GetPosition(h, &v);
                m_Engine.ConsolePrintf("zserver: watch class %s: %s at (%.1f, %.1f, %.1f)",
                                       s->m_sName.c_str(), m_Engine.GetNameOf(h), v.x, v.y, v.z);
            }
            return;
        }
        bool bSampled = false;
        while (s->m_nNext < s->m_Times.size() && t >= s->m_Times[s->m_nNext]) {
            const float fWhen = s->m_Times[s->m_nNext++];
            bSampled = true;
            const ObjHandle h = FirstNamed(s->m_sName);
            Vector v{};
            if (h == 0 || m_Engine.GetPosition(h, &v) != 0) {
                m_Engine.ConsolePrintf("zserver: watch %s at %.3f s: gone", s->m_sName.c_str(),
                                       fWhen);
                continue;
            }
            m_Engine.ConsolePrintf("zserver: watch %s at %.3f s: (%.1f, %.1f, %.1f)",
                                   s->m_sName.c_str(), fWhen, v.x, v.y, v.z);
            if (!s->m_bHaveFirst) {
                s->m_bHaveFirst = true;
                s->m_vFirst = v;
                s->m_fFirstTime = fWhen;
            }
            s->m_vLast = v;
            s->m_fLastTime = fWhen;
        }
        if (!bSampled || s->m_nNext < s->m_Times.size() || s->m_Times.size() < 2)
            return;
        const float dx = s->m_vLast.x - s->m_vFirst.x, dz = s->m_vLast.z - s->m_vFirst.z;
        const float d = s->m_bHaveFirst ? std::sqrt(dx * dx + dz * dz) : 0.0f;
        if (s->m_fLeast >= 0.0f && !(d >= s->m_fLeast)) {
            m_bFailed = true;
            m_Engine.ConsolePrintf(
                "zserver: watch %s: moved only %.1f units from %.3f s to %.3f s, less than %g",
                s->m_sName.c_str(), d, s->m_fFirstTime, s->m_fLastTime, s->m_fLeast);
            return;
        }
        if (s->m_fLeast >= 0.0f)
            m_Engine.ConsolePrintf(
                "zserver: watch %s: moved %.1f units from %.3f s to %.3f s (at least %g)",
                s->m_sName.c_str(), d, s->m_fFirstTime, s->m_fLastTime, s->m_fLeast);
        else
            m_Engine.ConsolePrintf("zserver: watch %s: moved %.1f units from %.3f s to %.3f s",
                                   s->m_sName.c_str(), d, s->m_fFirstTime, s->m_fLastTime);
    }

    struct Watched {
        std::string m_sName;
        bool m_bSeen = false;   // a line was printed and the object is there
        Vector m_vLine{};       // where the last line put it
        Vector m_vLast{};       // where it stood after the previous frame
        bool m_bMoved = false;  // moved since the last line
        std::string m_sAnim{};  // the animation of the last animation line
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
            w->m_sAnim.clear();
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
        const std::string sAnim = m_Engine.CurrentAnimationName(h);
        if (!sAnim.empty() && sAnim != w->m_sAnim)
            m_Engine.ConsolePrintf("zserver: watch %s: animation %s; %.3f s", w->m_sName.c_str(),
                                   sAnim.c_str(), m_Engine.GetGameTime());
        w->m_sAnim = sAnim;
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
    std::vector<Sampled> m_Sampled;
    bool m_bFailed = false;
    std::map<std::string, uint32_t> m_Portals;
};

}  // namespace zserver
