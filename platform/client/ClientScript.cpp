#include "ClientScript.h"

#include <runtime/PlainText.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testclient {

namespace {

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

const std::vector<ScriptActionSpec> kScriptActions = {
    {"start", ActionWords::Some, nullptr},    {"console", ActionWords::Some, nullptr},
    {"chat", ActionWords::Some, nullptr},     {"silent", ActionWords::None, nullptr},
    {"answer", ActionWords::None, nullptr},   {"keepalive", ActionWords::Some, "on|off"},
    {"talents", ActionWords::Some, nullptr},  {"name", ActionWords::Some, nullptr},
    {"walk", ActionWords::Some, nullptr},     {"stop", ActionWords::None, nullptr},
    {"save", ActionWords::Some, nullptr},     {"load", ActionWords::Some, nullptr},
    {"cast", ActionWords::Some, nullptr},     {"hand", ActionWords::Some, "none|phone|gun|badge"},
    {"fire", ActionWords::Some, nullptr},     {"use", ActionWords::Some, nullptr},
    {"keypad", ActionWords::Some, nullptr},   {"keypad-done", ActionWords::Some, nullptr},
    {"dialogue", ActionWords::Some, nullptr}, {"talkto", ActionWords::Some, nullptr},
    {"watch", ActionWords::Some, nullptr},    {"observer", ActionWords::Some, "on|off"},
    {"talk", ActionWords::Some, "on|off"},
};

bool ParseDialogueAnswer(const std::string& sWords, DialogueAnswer* pOut)
{
    std::istringstream in(sWords);
    std::string kind, choice, line, more;
    in >> kind >> choice >> line >> more;
    DialogueAnswer a;
    if (kind == "continue" || kind == "close") {
        if (!choice.empty())
            return false;
        a.m_Kind = kind == "close" ? DialogueAnswer::Kind::Close : DialogueAnswer::Kind::Continue;
    } else if (kind == "choose") {
        char* pEnd = nullptr;
        const long n = std::strtol(choice.c_str(), &pEnd, 10);
        if (choice.empty() || *pEnd != 0 || n < 1 || n > 255 || line.empty() || !more.empty())
            return false;
        const unsigned long id = std::strtoul(line.c_str(), &pEnd, 10);
        if (*pEnd != 0 || line[0] == '-' || id > 0xFFFFFFFFul)
            return false;
        a.m_Kind = DialogueAnswer::Kind::Choose;
        a.m_nChoice = static_cast<uint8_t>(n);
        a.m_nLineId = static_cast<uint32_t>(id);
    } else {
        return false;
    }
    if (pOut != nullptr)
        *pOut = a;
    return true;
}

std::string DialogueAnswer::Describe() const
{
    switch (m_Kind) {
    case Kind::Continue: return "continue";
    case Kind::Close: return "close";
    case Kind::Choose:
        return "choose " + std::to_string(m_nChoice) + " " + std::to_string(m_nLineId);
    }
    return "";
}

bool ParseKeypad(const std::string& sWords, std::string* pObject, std::string* pEntry)
{
    std::istringstream in(sWords);
    std::string object, entry, more;
    in >> object >> entry >> more;
    if (object.empty() || entry.empty() || !more.empty())
        return false;
    if (pObject != nullptr)
        *pObject = object;
    if (pEntry != nullptr)
        *pEntry = entry;
    return true;
}

bool ParseWalk(const std::string& sWords, uint8_t* pYaw, bool* pRun)
{
    std::istringstream in(sWords);
    std::string yaw, run, more;
    in >> yaw >> run >> more;
    char* pEnd = nullptr;
    const long n = std::strtol(yaw.c_str(), &pEnd, 10);
    if (yaw.empty() || *pEnd != 0 || n < 0 || n > 255 || !(run.empty() || run == "run") ||
        !more.empty())
        return false;
    if (pYaw != nullptr)
        *pYaw = static_cast<uint8_t>(n);
    if (pRun != nullptr)
        *pRun = run == "run";
    return true;
}

bool ParseCast(const std::string& sWords, CastWords* pOut)
{
    std::istringstream in(sWords);
    CastWords w;
    std::string x, y, z, more;
    in >> w.m_sTalent >> w.m_sObject >> x >> y >> z >> more;
    if (w.m_sObject.empty() || !more.empty() || (!x.empty() && z.empty()))
        return false;
    if (!x.empty()) {
        float* const coords[] = {&w.m_vPoint.x, &w.m_vPoint.y, &w.m_vPoint.z};
        const std::string* const texts[] = {&x, &y, &z};
        for (int i = 0; i < 3; ++i) {
            char* pEnd = nullptr;
            const float f = crt::ReadFloat(texts[i]->c_str(), &pEnd);
            if (*pEnd != 0 || !std::isfinite(f))
                return false;
            *coords[i] = f;
        }
    }
    if (pOut != nullptr)
        *pOut = w;
    return true;
}

bool ParseHand(const std::string& sWord, uint8_t* pItem)
{
    static const struct {
        const char* sWord;
        uint8_t nItem;
    } kItems[] = {{"none", 0}, {"phone", 3}, {"gun", 4}, {"badge", 5}};
    for (const auto& item : kItems) {
        if (sWord == item.sWord) {
            if (pItem != nullptr)
                *pItem = item.nItem;
            return true;
        }
    }
    return false;
}

bool ParseFire(const std::string& sWords, CastWords* pOut)
{
    // The words of a cast without the talent.
    CastWords w;
    if (!ParseCast("- " + sWords, &w))
        return false;
    w.m_sTalent.clear();
    if (pOut != nullptr)
        *pOut = w;
    return true;
}

std::vector<std::string> SplitCommas(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

bool ClientScript::Parse(const std::string& sText, ClientScript* pOut, std::string* pError)
{
    ClientScript script;
    std::istringstream in(sText);
    std::string line;
    int nLine = 0;
    auto fail = [&](const std::string& what) {
        if (pError != nullptr)
            *pError = "line " + std::to_string(nLine) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++nLine;
        const size_t hash = line.find('#');
        line = Trim(hash == std::string::npos ? line : line.substr(0, hash));
        if (line.empty())
            continue;
        const size_t sp = line.find_first_of(" \t");
        const std::string time = line.substr(0, sp);
        char* pEnd = nullptr;
        const double at = crt::ReadDouble(time.c_str(), &pEnd);
        if (time.empty() || *pEnd != 0 || !std::isfinite(at) || at < 0.0)
            return fail("'" + time + "' is not a time in seconds");
        if (!script.m_Actions.empty() && at < script.m_Actions.back().m_fAt)
            return fail("the time goes down");
        const std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
        const size_t sp2 = rest.find_first_of(" \t");
        ScriptAction a;
        a.m_fAt = at;
        a.m_sAction = rest.substr(0, sp2);
        a.m_sRest = sp2 == std::string::npos ? "" : Trim(rest.substr(sp2));
        a.m_nLine = nLine;
        if (a.m_sAction.empty())
            return fail("no action");
        const ScriptActionSpec* pSpec = nullptr;
        for (const ScriptActionSpec& spec : kScriptActions)
            pSpec = a.m_sAction == spec.m_sName ? &spec : pSpec;
        if (pSpec == nullptr)
            return fail("unknown action '" + a.m_sAction + "'");
        if (pSpec->m_Words == ActionWords::None && !a.m_sRest.empty())
            return fail("'" + a.m_sAction + "' takes no words");
        if (pSpec->m_Words == ActionWords::Some && a.m_sRest.empty())
            return fail("'" + a.m_sAction + "' needs words after it");
        if (pSpec->m_sWordsCheck != nullptr &&
            ("|" + std::string(pSpec->m_sWordsCheck) + "|").find("|" + a.m_sRest + "|") ==
                std::string::npos) {
            std::string sWords = pSpec->m_sWordsCheck;
            for (size_t at = sWords.find('|'); at != std::string::npos; at = sWords.find('|'))
                sWords.replace(at, 1, " or ");
            return fail(a.m_sAction + " takes " + sWords);
        }
        if (a.m_sAction == "walk" && !ParseWalk(a.m_sRest, nullptr, nullptr))
            return fail("walk takes a yaw byte (0 to 255) and an optional 'run'");
        if (a.m_sAction == "cast" && !ParseCast(a.m_sRest, nullptr))
            return fail("cast takes a talent, an object name and an optional point x y z");
        if (a.m_sAction == "fire" && !ParseFire(a.m_sRest, nullptr))
            return fail("fire takes an object name and an optional point x y z");
        if (a.m_sAction == "keypad" && !ParseKeypad(a.m_sRest, nullptr, nullptr))
            return fail("keypad takes an object name and an entry");
        if (a.m_sAction == "keypad-done" && a.m_sRest.find(' ') != std::string::npos)
            return fail("keypad-done takes an object name");
        if (a.m_sAction == "dialogue" && !ParseDialogueAnswer(a.m_sRest, nullptr))
            return fail("dialogue takes continue, close or choose <decision 1..255> <line id>");
        script.m_Actions.push_back(a);
    }
    if (pOut != nullptr)
        *pOut = std::move(script);
    return true;
}

}  // namespace testclient

namespace testclient {

bool ClientScript::CheckWithoutEngineView(std::string* pError) const
{
    static const char* const kNamingObjects[] = {"cast",        "fire",   "use",  "keypad",
                                                 "keypad-done", "talkto", "watch"};
    for (const ScriptAction& a : m_Actions) {
        for (const char* sName : kNamingObjects) {
            if (a.m_sAction != sName)
                continue;
            if (pError != nullptr)
                *pError = "line " + std::to_string(a.m_nLine) + ": '" + a.m_sAction +
                          "' needs the engine's view";
            return false;
        }
    }
    return true;
}

}  // namespace testclient
