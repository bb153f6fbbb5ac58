// The engine's sound calls, forwarded to its sound service (SoundService.h).
#include "EngineCore.h"
#include "SoundLengthList.h"

#include <fstream>
#include <iterator>

namespace engine {

namespace {

// A list larger than this is refused whole (a deployment lists a few
// thousand sounds at most).
constexpr std::streamoff kSoundLengthListMaxBytes = 4 << 20;

// Reads the deployment's sound-length list the first time a length is
// needed; its bad lines are reported on the console and skipped.
void EnsureSoundLengthList(Engine::State& s)
{
    if (s.sounds.ListRead())
        return;
    std::vector<SoundLengthEntry> entries;
    const std::string sPath = s.files.ResolveResource(kSoundLengthListFile);
    if (!sPath.empty()) {
        std::ifstream in(sPath, std::ios::binary | std::ios::ate);
        const std::streamoff nSize = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (nSize < 0 || nSize > kSoundLengthListMaxBytes) {
            s.console.Print(std::string(kSoundLengthListFile) +
                            ": not read (missing or over 4 MB)");
        } else {
            in.seekg(0);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            std::vector<std::string> errors;
            ReadSoundLengthList(kSoundLengthListFile, bytes.data(), bytes.size(), &entries,
                                &errors);
            for (const std::string& sError : errors)
                s.console.Print(sError);
        }
    }
    s.sounds.SetListLengths(entries);
}

}  // namespace

uint32_t Engine::StartSound(CSoundRequest* pRequest)
{
    const char* error = nullptr;
    const uint32_t result = m->sounds.Start(pRequest, m->sched.GameTime(), &error);
    if (error != nullptr)
        m->console.Print(error);
    return result;
}

void Engine::StopSound(SoundHandle hSound)
{
    m->sounds.Stop(hSound);
}

void Engine::FinishSound(SoundHandle hSound)
{
    m->sounds.Finish(hSound);
}

float Engine::GetSoundLength(SoundHandle hSound)
{
    EnsureSoundLengthList(*m);
    return m->sounds.Length(hSound);
}

bool Engine::SoundFinished(SoundHandle hSound)
{
    EnsureSoundLengthList(*m);
    return m->sounds.Finished(hSound, m->sched.GameTime());
}

void Engine::SetSoundLength(const std::string& sFile, float fSeconds)
{
    m->sounds.SetLength(sFile, fSeconds);
}

const std::vector<SoundRecord>& Engine::Sounds() const
{
    return m->sounds.Records();
}

void Engine::State::FinishElapsedSounds()
{
    if (!sounds.Records().empty())
        EnsureSoundLengthList(*this);
    sounds.FinishElapsed(sched.GameTime());
}

}  // namespace engine
