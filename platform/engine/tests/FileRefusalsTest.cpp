// What the engine's files give when an entry is no regular file, too large
// or damaged: the file service passes it over and says why, its own readers
// (models, the sound-length list, worlds) name the file and the reason, and
// nothing waits on a named pipe.
#include "EngineFixture.h"
#include "FileService.h"
#include "WorldFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace enginetest;

namespace {

// A named pipe that the test itself holds open for reading and writing: a
// reader or writer that opened it without looking at it first would get it
// at once (and the test fails) instead of waiting for ever.
struct HeldPipe {
    int m_fd = -1;
    explicit HeldPipe(const fs::path& path)
    {
        if (::mkfifo(path.c_str(), 0600) == 0)
            m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    }
    HeldPipe(HeldPipe&& o) noexcept
        : m_fd(o.m_fd)
    {
        o.m_fd = -1;
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;
    HeldPipe& operator=(HeldPipe&&) = delete;
    ~HeldPipe()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
};

// The kinds of entry in a regular file's place, each made under dir with
// the name given -> its reason.
struct Kind {
    const char* m_sName;
    const char* m_sWhy;
};
const Kind kKinds[] = {{"pipe", "is a named pipe, not a regular file"},
                       {"folder", "is a folder, not a regular file"},
                       {"device", "is a character device, not a regular file"},
                       {"loop", "a loop of symbolic links"}};

void MakeEntry(const fs::path& path, const char* sKind, std::vector<HeldPipe>* pPipes)
{
    const std::string k = sKind;
    if (k == "pipe")
        pPipes->emplace_back(path);
    else if (k == "folder")
        fs::create_directories(path);
    else if (k == "device")
        fs::create_symlink("/dev/null", path);
    else
        fs::create_symlink(path, path);
}

}  // namespace

// The file service takes only regular files: an entry of another kind is
// passed over for a later resource folder, refused with its status and what
// it is (OpenResource names it on the console), and a disk file is neither
// read nor written (nor cut) through one.
TEST(FileService, OnlyRegularFilesAreOpenedAndRefusalsAreNamed)
{
    const fs::path root = TempFolder("file_service_refusals");
    fs::create_directories(root / "Res");
    fs::create_directories(root / "Later");
    fs::create_directories(root / "Disk");
    std::vector<HeldPipe> pipes;
    for (const Kind& k : kKinds) {
        MakeEntry(root / "Res" / (std::string(k.m_sName) + ".txt"), k.m_sName, &pipes);
        MakeEntry(root / "Disk" / (std::string(k.m_sName) + ".sav"), k.m_sName, &pipes);
    }
    // A regular file of the same name in a later folder is the resource.
    std::ofstream(root / "Later" / "folder.txt") << "later";

    engine::FileService files;
    files.AddResourceFolder((root / "Res").string());
    files.AddResourceFolder((root / "Later").string());
    files.SetDiskFolder((root / "Disk").string());
    std::string path;
    EXPECT_TRUE(files.FindResource("FOLDER.txt", &path).Ok());
    EXPECT_EQ(path, (root / "Later" / "folder.txt").string());
    const crt::FileResult missing = files.FindResource("none.txt", &path);
    EXPECT_EQ(missing.m_eStatus, crt::FileStatus::Missing);
    EXPECT_EQ(path, "");
    EXPECT_EQ(missing.m_sWhy, "not in the resource folders " + (root / "Res").string() + ", " +
                                  (root / "Later").string());

    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    eng.AddResourceFolder((root / "Res").string());
    eng.AddResourceFolder((root / "Later").string());
    eng.SetDiskFolder((root / "Disk").string());
    CEngineStream* s = nullptr;
    ASSERT_EQ(eng.OpenResource("folder.txt", &s), 0u);
    EXPECT_EQ(s->Length(), 5u);
    s->Release();
    for (const Kind& k : kKinds) {
        if (std::strcmp(k.m_sName, "folder") == 0)
            continue;
        SCOPED_TRACE(k.m_sName);
        const std::string sRes = std::string(k.m_sName) + ".txt";
        const crt::FileResult r = files.FindResource(sRes, &path);
        EXPECT_EQ(r.m_eStatus, std::strcmp(k.m_sName, "loop") == 0 ? crt::FileStatus::Error
                                                                   : crt::FileStatus::NotRegular);
        EXPECT_EQ(r.m_sWhy, k.m_sWhy);
        EXPECT_EQ(path, (root / "Res" / sRes).string());
        EXPECT_EQ(files.ResolveResource(sRes), "");
        EXPECT_EQ(eng.OpenResource(sRes.c_str(), &s), 1u);
        EXPECT_EQ(s, nullptr);
        EXPECT_TRUE(eng.ConsoleHas("OpenResource: " + path + ": " + k.m_sWhy));
    }
    for (const Kind& k : kKinds) {
        const std::string sSave = std::string(k.m_sName) + ".sav";
        const std::string sPath = (root / "Disk" / sSave).string();
        for (const char* sMode : {"rb", "wb", "ab", "r+b", "w+b"}) {
            SCOPED_TRACE(sSave + " " + sMode);
            EXPECT_EQ(eng.Utility()->OpenDiskFile(sSave.c_str(), sMode, &s), 1u);
            EXPECT_EQ(s, nullptr);
            EXPECT_TRUE(eng.ConsoleHas("OpenDiskFile: " + sPath + ": " + k.m_sWhy));
        }
    }
    EXPECT_TRUE(fs::is_directory(root / "Disk" / "folder.sav"));
    // A regular file is written and read as before.
    ASSERT_EQ(eng.Utility()->OpenDiskFile("new.sav", "wb", &s), 0u);
    EXPECT_EQ(s->Write("12345", 5), 5u);
    s->Release();
    ASSERT_EQ(eng.Utility()->OpenDiskFile("NEW.SAV", "rb", &s), 0u);
    EXPECT_EQ(s->Length(), 5u);
    s->Release();
}

// A model that is there but is no regular file is named with the reason and
// keeps the default; a missing model keeps it quietly.
TEST(FileService, AModelNotReadIsNamed)
{
    const fs::path root = TempFolder("model_refusals");
    fs::create_directories(root / "models");
    std::vector<HeldPipe> pipes;
    MakeEntry(root / "models" / "pipe.abc", "pipe", &pipes);
    ResetLog();
    engine::Engine eng;
    RegisterAll(eng);
    eng.AddResourceFolder(root.string());
    for (const char* sModel : {"models\\pipe.abc", "models\\none.abc"}) {
        CObjectCreateRecord rec;
        ClearRecord(&rec);
        rec.m_nObjectType = OBJTYPE_MODEL;
        std::strcpy(rec.m_sFilename, sModel);
        const ObjHandle h = eng.HandleOf(eng.SpawnObject(eng.FindClass("Probe"), &rec));
        EXPECT_EQ(eng.FindAnimation(h, "static_model"), 0);
    }
    EXPECT_TRUE(eng.ConsoleHas("Model file models\\pipe.abc (" +
                               (root / "models" / "pipe.abc").string() +
                               ") not read: is a named pipe, not a regular file"));
    EXPECT_FALSE(eng.ConsoleHas("none.abc"));
    eng.EndWorld();
}

// A world file holding a NUL byte is refused as damaged with its line: the
// parser would take the text only up to the byte (with the byte on the
// first line, an empty world that starts).
TEST(FileService, AWorldHoldingANulByteIsRefusedWithItsLine)
{
    const fs::path root = TempFolder("world_nul");
    struct Case {
        const char* m_sName;
        std::string m_sText;
        int m_nLine;
    };
    const std::string kObjects = "object Probe\nName a\nend\n";
    for (const Case& c :
         {Case{"first", std::string("bounds 0 0 0 1 1 1\0\n", 20) + kObjects, 1},
          Case{"third", "# a world\n\n" + std::string("box 0 0 0 1 1 1 \0x\n", 19) + kObjects,
               3}}) {
        SCOPED_TRACE(c.m_sName);
        std::ofstream(root / (std::string(c.m_sName) + ".dat"), std::ios::binary) << c.m_sText;
        ResetLog();
        engine::Engine eng;
        RegisterAll(eng);
        eng.AddResourceFolder(root.string());
        EXPECT_EQ(eng.LoadLevel(c.m_sName, 0), 1u);
        EXPECT_TRUE(eng.ConsoleHas("LoadLevel: world file '" + std::string(c.m_sName) + ".dat' (" +
                                   (root / (std::string(c.m_sName) + ".dat")).string() +
                                   ") is damaged: line " + std::to_string(c.m_nLine) +
                                   " holds a NUL byte"));
        engine::WorldDesc desc;
        std::string sError;
        EXPECT_FALSE(engine::ParseWorldFile(c.m_sText, &desc, &sError));
        EXPECT_EQ(sError, "line " + std::to_string(c.m_nLine) + ": holds a NUL byte");
    }
}
