#pragma once
// The previews of other games on the game disc: movies and playable demos,
// each listed in a profile file ("Movies.ini" in "Previews/Movies",
// "Demos.ini" in "Previews/Demos" of the disc folder), shown in a dialog
// that opens the chosen one with the desktop's default action.
#include "DialogModel.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum : int {
    IDC_PREVIEW_MOVIE = 1002,
    IDC_PREVIEW_DEMO = 1004,
    IDC_PREVIEW_MOVIES = 1006,
    IDC_PREVIEW_DEMOS = 1008,
};

// A profile file in the standard form: "[section]" lines open sections,
// "key=value" lines give values (keys without regard to case, spaces around
// keys and values dropped, a value between double quotes taken without
// them), lines beginning with ";" are comments. A section named again goes
// on with the first of that name; the first value of a key wins.
struct ProfileSection {
    std::string strName;
    std::vector<std::pair<std::string, std::string>> values;
    // The value of the key, empty when the section has none.
    std::string Value(std::string_view key) const;
};
std::vector<ProfileSection> ParseProfile(std::string_view text);

// The longest "Name" and "File" of a preview, and the room of all section
// names together (each with its terminating zero).
constexpr std::size_t kPreviewValueMax = 59;
// The largest profile file read: its lists hold at most 1,020 characters of
// sections, with their entries a few kilobytes.
constexpr std::size_t kPreviewProfileMaxBytes = 1 << 20;
constexpr std::size_t kPreviewSectionsMax = 1020;

class PreviewEntry {
public:
    std::string m_strName;
    std::string m_strFile;
    std::string m_strFolder;
    // Opens the folder's file (the folder itself when the file is empty);
    // true on success.
    bool Launch() const;
};

class CPreviewList {
public:
    // Reads the profile file of that name in the folder (a file system
    // path; the working directory when empty): one entry per section, in file
    // order. An entry whose "Name" or "File" is too long, and the sections
    // past the room of their names, are left out with a message. True when
    // the file held at least one section.
    bool ReadIni(const std::string& iniName, const std::string& folder);
    // The entries of the text of a profile file; `tooLong` and
    // `sectionsLeftOut` tell what was left out.
    static std::vector<PreviewEntry> EntriesOf(std::string_view text, const std::string& folder,
                                               bool* tooLong, bool* sectionsLeftOut,
                                               bool* anySection);

    std::string m_strIniName;
    std::string m_strFolder;
    std::vector<PreviewEntry> m_Entries;
};

// The previews dialog: "PREVIEWS" with both lists, "MOVIES" or "DEMOS" with
// one. The lists are read before and outlive the dialog.
class CPreviewsDialog : public CDialogModel {
public:
    CPreviewsDialog(const CPreviewList* movies, const CPreviewList* demos);
    static DialogTemplate MakeTemplate(bool movies, bool demos);

protected:
    void OnOpen() override;
    bool OnCommand(int id) override;
    void OnDoubleClick(int id) override;

private:
    void Fill(int list, const CPreviewList* entries);
    void LaunchSelected(int list, const CPreviewList* entries);

    const CPreviewList* m_pMovies;
    const CPreviewList* m_pDemos;
};

// The previews of the disc folder (the store's "Disc Folder"): string 10
// without a disc, string 11 when neither list exists; 1 when the dialog was
// shown.
int ShowPreviews(CDialogModel* owner);
