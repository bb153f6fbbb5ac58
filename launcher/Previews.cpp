#include "Previews.h"

#include "LauncherDialogs.h"
#include "LauncherMain.h"
#include "LauncherPaths.h"
#include "LauncherResources.h"
#include "LauncherStrings.h"
#include "runtime/RegularFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string ProfileSection::Value(std::string_view key) const
{
    for (const auto& [k, v] : values)
        if (launcher::EqualNoCase(k, key))
            return v;
    return std::string();
}

std::vector<ProfileSection> ParseProfile(std::string_view text)
{
    std::vector<ProfileSection> sections;
    ProfileSection* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string name(Trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            current = nullptr;
            for (ProfileSection& s : sections)
                if (launcher::EqualNoCase(s.strName, name))
                    current = &s;
            if (current == nullptr) {
                sections.push_back(ProfileSection{name, {}});
                current = &sections.back();
            }
            continue;
        }
        const auto equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos)
            continue;
        const std::string key(Trim(line.substr(0, equals)));
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        bool known = false;
        for (const auto& kv : current->values)
            known = known || launcher::EqualNoCase(kv.first, key);
        if (!known)
            current->values.emplace_back(key, std::string(value));
    }
    return sections;
}

bool PreviewEntry::Launch() const
{
    const std::string path =
        m_strFile.empty() ? m_strFolder : launcher::MapPath(m_strFolder, m_strFile);
    if (path.empty())
        return false;
    return LauncherOpener().Open(path);
}

std::vector<PreviewEntry> CPreviewList::EntriesOf(std::string_view text, const std::string& folder,
                                                  bool* tooLong, bool* sectionsLeftOut,
                                                  bool* anySection)
{
    std::vector<PreviewEntry> entries;
    std::size_t room = 0;
    const std::vector<ProfileSection> sections = ParseProfile(text);
    *anySection = !sections.empty();
    for (const ProfileSection& section : sections) {
        room += section.strName.size() + 1;
        if (room > kPreviewSectionsMax) {
            *sectionsLeftOut = true;
            break;
        }
        PreviewEntry entry;
        entry.m_strName = section.Value("Name");
        entry.m_strFile = section.Value("File");
        entry.m_strFolder = folder;
        if (entry.m_strName.size() > kPreviewValueMax ||
            entry.m_strFile.size() > kPreviewValueMax) {
            *tooLong = true;
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool CPreviewList::ReadIni(const std::string& iniName, const std::string& folder)
{
    m_strIniName = iniName;
    m_strFolder = folder;
    if (m_strFolder.empty()) {
        char cwd[4096];
        m_strFolder = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
    }
    m_Entries.clear();
    std::string text;
    const std::string path = launcher::MapPath(m_strFolder, iniName);
    const crt::FileResult read = crt::ReadRegularFile(path, kPreviewProfileMaxBytes, &text);
    if (!read.Ok()) {
        if (read.m_eStatus != crt::FileStatus::Missing)
            std::fprintf(stderr, "Kesmir: %s: %s\n", path.c_str(), read.m_sWhy.c_str());
        return false;
    }
    bool tooLong = false;
    bool leftOut = false;
    bool anySection = false;
    m_Entries = EntriesOf(text, m_strFolder, &tooLong, &leftOut, &anySection);
    if (tooLong)
        ShowLauncherMessage(nullptr, IDS_PREVIEW_ENTRY_TOO_LONG, kMbOk | kMbIconWarning);
    if (leftOut)
        ShowLauncherMessage(nullptr, IDS_PREVIEW_SECTIONS_TOO_LONG, kMbOk | kMbIconWarning);
    return anySection;
}

DialogTemplate CPreviewsDialog::MakeTemplate(bool movies, bool demos)
{
    DialogTemplate t;
    t.name = movies && demos ? "PREVIEWS" : movies ? "MOVIES" : "DEMOS";
    t.caption = "More Quarrion Games";
    t.cx = movies && demos ? 240 : 120;
    t.cy = 130;
    using K = ControlKind;
    int x = 5;
    if (movies) {
        t.controls.push_back({kNoControlId, K::GroupBox, "Movies", x, 7, 110, 98});
        t.controls.push_back({IDC_PREVIEW_MOVIES, K::ListBox, "", x + 7, 19, 96, 62, kCtlSorted});
        t.controls.push_back(
            {IDC_PREVIEW_MOVIE, K::PushButton, "Launch &Movie", x + 20, 85, 70, 14});
        x += 120;
    }
    if (demos) {
        t.controls.push_back({kNoControlId, K::GroupBox, "Demos", x, 7, 110, 98});
        t.controls.push_back({IDC_PREVIEW_DEMOS, K::ListBox, "", x + 7, 19, 96, 62, kCtlSorted});
        t.controls.push_back({IDC_PREVIEW_DEMO, K::PushButton, "Launch &Demo", x + 20, 85, 70, 14});
    }
    t.controls.push_back({kIdCancel, K::PushButton, "&Close", t.cx / 2 - 25, 111, 50, 14});
    return t;
}

CPreviewsDialog::CPreviewsDialog(const CPreviewList* movies, const CPreviewList* demos)
    : CDialogModel(MakeTemplate(movies != nullptr, demos != nullptr)),
      m_pMovies(movies),
      m_pDemos(demos)
{
}

void CPreviewsDialog::Fill(int list, const CPreviewList* entries)
{
    if (entries == nullptr || Control(list) == nullptr)
        return;
    for (std::size_t i = 0; i < entries->m_Entries.size(); ++i)
        AddRow(list, entries->m_Entries[i].m_strName, static_cast<intptr_t>(i));
}

void CPreviewsDialog::OnOpen()
{
    SetIcon(kDialogIcon);
    Fill(IDC_PREVIEW_MOVIES, m_pMovies);
    Fill(IDC_PREVIEW_DEMOS, m_pDemos);
}

void CPreviewsDialog::LaunchSelected(int list, const CPreviewList* entries)
{
    intptr_t index = 0;
    if (entries == nullptr || !RowData(list, GetSelection(list), index) || index < 0 ||
        static_cast<std::size_t>(index) >= entries->m_Entries.size())
        return;
    // A preview that cannot be opened is not reported.
    entries->m_Entries[static_cast<std::size_t>(index)].Launch();
}

bool CPreviewsDialog::OnCommand(int id)
{
    switch (id) {
    case IDC_PREVIEW_MOVIE: LaunchSelected(IDC_PREVIEW_MOVIES, m_pMovies); return true;
    case IDC_PREVIEW_DEMO: LaunchSelected(IDC_PREVIEW_DEMOS, m_pDemos); return true;
    case kIdOk:
    case kIdCancel: EndDialog(0); return true;
    default: return false;
    }
}

void CPreviewsDialog::OnDoubleClick(int id)
{
    if (id == IDC_PREVIEW_MOVIES)
        Command(IDC_PREVIEW_MOVIE);
    else if (id == IDC_PREVIEW_DEMOS)
        Command(IDC_PREVIEW_DEMO);
}

int ShowPreviews(CDialogModel* owner)
{
    if (g_szDiscRoot.empty()) {
        ShowLauncherMessage(owner, IDS_NO_PREVIEW_DISC, kMbOk | kMbIconWarning);
        return 0;
    }
    auto movies = std::make_unique<CPreviewList>();
    if (!movies->ReadIni("Movies.ini", launcher::MapPath(g_szDiscRoot, "Previews/Movies")))
        movies.reset();
    auto demos = std::make_unique<CPreviewList>();
    if (!demos->ReadIni("Demos.ini", launcher::MapPath(g_szDiscRoot, "Previews/Demos")))
        demos.reset();
    if (!movies && !demos) {
        ShowLauncherMessage(owner, IDS_NO_PREVIEWS, kMbOk | kMbIconInformation);
        return 0;
    }
    CPreviewsDialog dialog(movies.get(), demos.get());
    RunDialog(dialog, owner);
    return 1;
}
