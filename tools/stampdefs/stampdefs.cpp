// stampdefs: stamps the eight integrity words of every definition in a
// talent-definition text file, so that the server's integrity check
// (CBaseSpellDef::Validate) passes for them, or checks a stamped file.
//
//   stampdefs [--keys <ServerKeys.txt>] <input> [<output>]
//   stampdefs [--keys <ServerKeys.txt>] --check <file>
//
// The keys come from the deployment's settings file (default
// "..\ServerKeys.txt", section "Keys"). Stamping reads every definition and
// writes them again in the canonical layout with the integrity words filled
// in (comments and the input's layout are not kept); the output replaces
// the input when no output is named, and only once it was written whole
// (through a symbolic link to the file it names; a folder, a named pipe or a
// device is refused). It reads only regular files and writes nothing when
// any definition cannot be read. The file is plain text; enciphering it for the server is a
// separate step.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Shell/DeploySettings.h"
#include "Talents/SpellDef.h"
#include "Talents/SpellParser.h"
#include "runtime/FileSizeSignal.h"
#include "runtime/RegularFile.h"
#include "runtime/StandardOutput.h"
#include "runtime/WholeFile.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: stampdefs [--keys <keys file>] <input> [<output>]\n"
                         "       stampdefs [--keys <keys file>] --check <file>\n");
    return 2;
}

// The largest definition file read: the largest plain file `encipher` takes
// (a definition file is enciphered for the server after stamping).
constexpr std::size_t kMaxDefinitionBytes = 64u << 20;

bool ReadDefinitions(const char* pszPath, std::vector<std::unique_ptr<CBaseSpellDef>>& defs)
{
    // Only a regular file is read: a named pipe would hold the tool for a
    // writer that may never come, a device would never end.
    std::string sText;
    const crt::FileResult read = crt::ReadRegularFile(pszPath, kMaxDefinitionBytes, &sText);
    if (!read.Ok()) {
        std::fprintf(stderr, "stampdefs: cannot read %s: %s\n", pszPath, read.m_sWhy.c_str());
        return false;
    }
    std::istringstream in(sText);
    CSpellDef prototype;
    CSpellParser parser;
    parser.SetStream(&in);
    parser.SetPrototype(&prototype);
    parser.SetCallback(
        [](CBaseSpellDef* pDef, void* pUser) {
            static_cast<std::vector<std::unique_ptr<CBaseSpellDef>>*>(pUser)->emplace_back(pDef);
            return false;
        },
        &defs);
    parser.Reset();
    if (!parser.Parse()) {
        std::fprintf(stderr, "stampdefs: %s: cannot read the definitions after line %d: %s\n",
                     pszPath, parser.GetLineNumber(),
                     *parser.GetLastError() ? parser.GetLastError() : "unexpected token");
        return false;
    }
    return true;
}

int Check(const char* pszPath)
{
    std::vector<std::unique_ptr<CBaseSpellDef>> defs;
    if (!ReadDefinitions(pszPath, defs))
        return 1;
    int nBad = 0;
    for (const auto& pDef : defs) {
        if (!pDef->Validate(static_cast<int>(pDef->GetCanonicalText().size()))) {
            std::fprintf(stderr, "stampdefs: %s: \"%s\" fails the integrity check\n", pszPath,
                         pDef->m_sKey.c_str());
            ++nBad;
        }
    }
    std::printf("%s: %zu definitions, %d failing\n", pszPath, defs.size(), nBad);
    return nBad == 0 ? 0 : 1;
}

int Stamp(const char* pszIn, const char* pszOut)
{
    std::vector<std::unique_ptr<CBaseSpellDef>> defs;
    if (!ReadDefinitions(pszIn, defs))
        return 1;
    std::ostringstream text;
    for (size_t i = 0; i < defs.size(); ++i) {
        if (!defs[i]->Stamp()) {
            std::fprintf(stderr, "stampdefs: cannot stamp \"%s\"\n", defs[i]->m_sKey.c_str());
            return 1;
        }
        if (i > 0)
            text << '\n';
        defs[i]->WriteText(text, true);
    }
    // The output is replaced only when the text was written whole: a failed
    // write (a full disk, the file-size limit) never leaves a cut file in
    // place of the input. A folder, a named pipe or a device in the output's
    // place is refused and left alone; a symbolic link is written through to
    // the file it names.
    const std::string sText = text.str();
    std::string sWhy;
    if (!crt::WriteWholeFile(pszOut, sText.data(), sText.size(), &sWhy)) {
        std::fprintf(stderr, "stampdefs: cannot write %s\n", sWhy.c_str());
        return 1;
    }
    std::printf("%s: %zu definitions stamped\n", pszOut, defs.size());
    return 0;
}

// The program: its status.
int RunProgram(int argc, char** argv)
{
    // An output past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    const char* pszKeys = CDeploySettings::kDefaultPath;
    bool bCheck = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            pszKeys = argv[++i];
        else if (std::strcmp(argv[i], "--check") == 0)
            bCheck = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else
            files.push_back(argv[i]);
    }
    if (files.empty() || files.size() > (bCheck ? 1u : 2u))
        return Usage();

    std::string error;
    if (!LoadDeploySettings(pszKeys, &error)) {
        std::fprintf(stderr, "stampdefs: %s\n", error.c_str());
        return 1;
    }
    if (bCheck)
        return Check(files[0]);
    return Stamp(files[0], files.size() > 1 ? files[1] : files[0]);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    return crt::CloseStandardOutput("stampdefs", RunProgram(argc, argv));
}
