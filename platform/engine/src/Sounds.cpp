// The engine's sound calls, forwarded to its sound service (SoundService.h).
#include "EngineCore.h"
#include "SoundLengthList.h"

#include "runtime/RegularFile.h"
#include "runtime/PlainText.h"

#include <cstdio>

namespace engine {

namespace {

// A list larger than this is refused whole (a deployment lists a few
// thousand sounds at most).
constexpr size_t kSoundLengthListMaxBytes = 4 << 20;

// Reads the deployment's sound-length list the first time a length is
// needed; its bad lines are reported on the console and skipped.
void EnsureSoundLengthList(Engine::State& s)
{
    if (s.sounds.ListRead())
        return;
    std::vector<SoundLengthEntry> entries;
    std::string sPath, bytes;
    crt::FileResult r = s.files.FindResource(kSoundLengthListFile, &sPath);
    if (r.Ok())
        r = crt::ReadRegularFile(sPath, kSoundLengthListMaxBytes, &bytes);
    switch (r.m_eStatus) {
    case crt::FileStatus::Ok: {
        std::vector<std::string> errors;
        ReadSoundLengthList(kSoundLengthListFile, reinterpret_cast<const uint8_t*>(bytes.data()),
                            bytes.size(), &entries, &errors);
        for (const std::string& sError : errors)
            s.console.Print(sError);
        break;
    }
    case crt::FileStatus::Missing:
        // A deployment without a list plays its sounds without lengths.
        break;
    default: s.console.Print(sPath + ": not read: " + r.m_sWhy); break;
    }
    s.sounds.SetListLengths(entries);
}

}  // namespace

uint32_t Engine::StartSound(CSoundRequest* pRequest)
{
    const char* error = nullptr;
    const double fNow = m->sched.GameTime();
    const uint32_t result = m->sounds.Start(pRequest, fNow, &error);
    // A refused sound carries the simulated time, as the sounds started do.
    if (error != nullptr) {
        char sLine[128];
        crt::FormatText(sLine, sizeof sLine, "%s; %.3f s", error, fNow);
        m->console.Print(sLine);
    }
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
