#pragma once
// The sounds the module started: every request is kept. A sound finishes
// when it is stopped, when the host ends it, or, when not looping, once its
// length (set by the host side per file) has passed on the game clock. The
// engine forwards its sound calls here and hands in the game time.
#include "engine/Engine.h"

#include "SoundLengthList.h"

#include <map>
#include <string>
#include <vector>

namespace engine {

class SoundService {
public:
    // Keeps the request -> 0; 1 without a request or a file name (*pError says why).
    uint32_t Start(CSoundRequest* pRequest, double fNow, const char** pError);
    void Stop(SoundHandle hSound);
    void Finish(SoundHandle hSound);
    float Length(SoundHandle hSound) const;          // 0 when unknown
    bool Finished(SoundHandle hSound, double fNow);  // also for unknown handles
    void SetLength(const std::string& sFile, float fSeconds);
    // The deployment's list (SoundLengthList.h): read once; lengths the host
    // side set win over it.
    bool ListRead() const { return m_bListRead; }
    void SetListLengths(const std::vector<SoundLengthEntry>& entries);
    void FinishElapsed(double fNow);
    const std::vector<SoundRecord>& Records() const { return m_Sounds; }

private:
    SoundRecord* Find(SoundHandle h);
    float LengthOf(const SoundRecord& r) const;
    void UpdateFinished(SoundRecord& r, double fNow) const;

    std::vector<SoundRecord> m_Sounds;
    SoundHandle m_nNext = 1;
    std::map<std::string, float> m_Lengths;      // lower-case file names
    std::map<std::string, float> m_ListLengths;  // from the list, lower-case
    bool m_bListRead = false;
};

}  // namespace engine
