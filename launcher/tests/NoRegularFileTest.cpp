#include "CommandLine.h"
#include "CustomizeDialogs.h"
#include "DialogFixture.h"
#include "DibManager.h"
#include "DisplayManager.h"
#include "LauncherResources.h"
#include "Previews.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// Every file the launcher reads whole or checks, and every file list it
// makes, with something in a file's place that is no regular file: the
// launcher does not wait on it (a named pipe without a writer would hold it
// for ever), leaves it out and names it with what it is.
class NoRegularFileTest : public DialogTest {
protected:
    struct Kind {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    static std::vector<Kind> Kinds()
    {
        return {
            {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
             "is a named pipe, not a regular file"},
            {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
             "is a character device, not a regular file"},
            {"a folder", [](const fs::path& p) { fs::create_directory(p); },
             "is a folder, not a regular file"},
            {"a loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
             "a loop of symbolic links"},
        };
    }
    // What the launcher said meanwhile: its boxes and standard error.
    std::string Said(const std::string& error)
    {
        std::string said = error;
        for (const std::string& text : MessageTexts())
            said += text + "\n";
        messages.messages.clear();
        return said;
    }
};

TEST_F(NoRegularFileTest, IsRefusedWithWhatItIs)
{
    struct Reader {
        const char* what;
        // The path of the file for the n-th kind (each reader names a file
        // once a run, so each kind has its own).
        std::function<fs::path(int)> path;
        // Reads it -> whether the file was taken.
        std::function<bool(int)> read;
    };
    const fs::path resources = Engine() / "resources";
    const std::string config = "Quarrion Rovuvuruvez/Kesmir/1.0/values";
    const Reader readers[] = {
        {"autoexec.cfg", [&](int) { return Engine() / "autoexec.cfg"; },
         [&](int) { return ReadAutoexecSettings((Engine() / "autoexec.cfg").string()); }},
        {"the settings", [&](int n) { return root / ("config" + std::to_string(n)) / config; },
         [&](int n) {
             CRegistryStore store;
             const bool open = store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr,
                                          (root / ("config" + std::to_string(n))).string());
             std::fprintf(stderr, "%s\n", store.LastError().c_str());
             return open;
         }},
        {"an icon", [&](int n) { return resources / ("I" + std::to_string(n) + ".ico"); },
         [&](int n) {
             std::vector<IconImage> images;
             return LoadIconResource("I" + std::to_string(n), images);
         }},
        {"a wave", [&](int n) { return resources / ("W" + std::to_string(n) + ".wav"); },
         [&](int n) {
             WaveSound wave;
             return LoadWaveResource("W" + std::to_string(n), wave);
         }},
        {"a title picture", [&](int n) { return resources / ("P" + std::to_string(n) + ".dib"); },
         [&](int n) {
             CDibManager images;
             images.Init(resources.string(), 0);
             return images.LoadDib("P" + std::to_string(n), 0) != nullptr;
         }},
        {"a palette", [&](int n) { return resources / ("P" + std::to_string(n) + ".palette"); },
         [&](int n) {
             CDibManager images;
             images.Init(resources.string(), 0);
             return images.LoadPalette("P" + std::to_string(n), 0) != nullptr;
         }},
        {"a preview profile",
         [&](int n) { return root / ("previews" + std::to_string(n) + ".ini"); },
         [&](int n) {
             CPreviewList list;
             return list.ReadIni("previews" + std::to_string(n) + ".ini", root.string());
         }},
        {"a render library", [&](int n) { return Engine() / ("R" + std::to_string(n) + ".REN"); },
         [&](int) {
             CDisplayManager manager;
             return manager.ScanRenderDlls("") > 0;
         }},
        {"a talents archive",
         [&](int n) { return Engine() / ".." / "Talents" / ("T" + std::to_string(n) + ".rez"); },
         [&](int) { return !GetTalentsRezOptions().empty(); }},
        {"a custom archive",
         [&](int n) { return Engine() / ".." / "Custom" / ("C" + std::to_string(n) + ".rez"); },
         [&](int) { return !ListCustomArchives().empty(); }},
    };
    const std::vector<Kind> kinds = Kinds();
    for (const Reader& reader : readers) {
        for (int n = 0; n < static_cast<int>(kinds.size()); ++n) {
            const Kind& kind = kinds[static_cast<std::size_t>(n)];
            SCOPED_TRACE(std::string(reader.what) + " that is " + kind.what);
            const fs::path path = reader.path(n);
            fs::create_directories(path.parent_path());
            kind.make(path);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(reader.read(n));
            const std::string said = Said(testing::internal::GetCapturedStderr());
            EXPECT_NE(said.find(path.string() + ": " + kind.said), std::string::npos) << said;
            fs::remove(path);
        }
    }
}

// A settings folder in whose place is a file is named with what it is.
TEST_F(NoRegularFileTest, ASettingsFolderThatIsAFileIsNamed)
{
    const fs::path company = root / "other" / "Quarrion Rovuvuruvez";
    Write(company);
    CRegistryStore store;
    EXPECT_FALSE(
        store.Open("Quarrion Rovuvuruvez", "Kesmir", "1.0", nullptr, (root / "other").string()));
    EXPECT_EQ(store.LastError(), company.string() + ": is a regular file, not a folder.");
}

}  // namespace
