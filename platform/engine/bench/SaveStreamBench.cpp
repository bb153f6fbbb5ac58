// Checks of saved object streams of growing size.
//
// Streams (objects whose records take 256 bytes each, written as the engine
// writes a save):
//   Good     the stream as written, checked whole;
//   Damaged  the same stream with its second-to-last record stated 100 bytes
//            long, farther off its data than any length the check tries:
//            refused, every try failing.
// Each at streams of about 256 KiB, 1 MiB and 16 MiB. After the runs the program
// prints the milliseconds of each check and how many good checks a refusal
// takes.
//
// "--once" checks each stream at its smallest size once, untimed (the test
// command does that so the program stays working).
#include "engine/Engine.h"

#include "BenchClass.h"

#include <engine/BenchMain.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

engine::Engine* g_pEngine = nullptr;

constexpr uint32_t kRecordWords = 64;  // 256 bytes a record
// What a crate takes in the stream: its engine state, its class name and
// its record.
constexpr size_t kCrateBytes = 448;

class Crate : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t id, void* pData, float) override
    {
        if (id == ENGMSG_SAVESIZE)
            return kRecordWords * 4;
        if (id == ENGMSG_SAVE && g_pEngine != nullptr) {
            const MessageHandle msg = EngineDataToHandle(pData);
            for (uint32_t i = 0; i < kRecordWords; ++i)
                g_pEngine->WriteDWord(msg, m_nNumber + i);
        }
        return 0;
    }
    uint32_t m_nNumber = 0;
};

ClassRecord s_Crate = engine::BenchClassRecord<Crate>("Crate");

// A stream over bytes in memory.
class BytesStream final : public CEngineStream {
public:
    explicit BytesStream(const std::vector<uint8_t>* pBytes = nullptr)
        : m_pBytes(pBytes != nullptr ? pBytes : &m_Own)
    {
    }
    uint32_t Length() override { return static_cast<uint32_t>(m_pBytes->size()); }
    uint32_t Tell() override { return m_nPos; }
    uint32_t Seek(uint32_t nPos) override
    {
        m_nPos = std::min(nPos, Length());
        return 0;
    }
    uint32_t Read(void* p, uint32_t n) override
    {
        n = std::min(n, Length() - m_nPos);
        if (n > 0)
            std::memcpy(p, m_pBytes->data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    uint32_t Write(const void* p, uint32_t n) override
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_Own.insert(m_Own.end(), b, b + n);
        m_nPos = Length();
        return n;
    }
    void Release() override {}
    std::vector<uint8_t> m_Own;

private:
    const std::vector<uint8_t>* m_pBytes;
    uint32_t m_nPos = 0;
};

// One engine with about nStreamBytes of crates saved: the good stream and the
// damaged one (sError says why when they could not be made).
struct SavedWorld {
    engine::Engine eng;
    std::vector<uint8_t> good, damaged;
    std::string sError;

    explicit SavedWorld(size_t nStreamBytes)
    {
        g_pEngine = &eng;
        ClassRecord* records[] = {&s_Crate};
        eng.RegisterClasses(records, 1);
        eng.LoadWorldText("bench", "bounds -1000 -100 -1000 1000 500 1000\n");
        eng.StartLevel();
        const ClassHandle hClass = eng.FindClass("Crate");
        const ObjListHandle list = eng.NewObjectList();
        const uint32_t nCrates = static_cast<uint32_t>(nStreamBytes / kCrateBytes);
        for (uint32_t i = 0; i < nCrates; ++i) {
            CObjectCreateRecord rec{};
            rec.m_dwReserved = 1;
            rec.m_vScale = {1, 1, 1};
            rec.m_vPos = {static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)};
            auto* crate = static_cast<Crate*>(eng.SpawnObject(hClass, &rec));
            if (crate == nullptr) {
                sError = "a crate was not made";
                return;
            }
            crate->m_nNumber = i;
            eng.AppendToObjectList(list, crate->m_hObject);
        }
        BytesStream out;
        const uint32_t nWritten = eng.WriteObjectsToStream(&out, list, nullptr, 0);
        eng.FreeObjectList(list);
        if (nWritten != 0) {
            sError = "the crates were not saved";
            return;
        }
        good = out.m_Own;
        // Every crate takes as many bytes (after the stream's 24-byte header,
        // before its 12 closing bytes); a record's length lies just before it.
        damaged = good;
        const size_t nRecord = kRecordWords * 4;
        const size_t nEach = nCrates >= 2 ? (good.size() - 36) / nCrates : 0;
        const size_t nAt = 24 + (nCrates - 1) * nEach - nRecord - 4;
        uint32_t nLength = 0;
        if (nEach == 0 || (good.size() - 36) % nCrates != 0 ||
            (std::memcpy(&nLength, &damaged[nAt], 4), nLength != nRecord)) {
            sError = "the second-to-last record was not found";
            return;
        }
        const uint32_t nStated = 100;
        std::memcpy(&damaged[nAt], &nStated, 4);
    }
    ~SavedWorld() { g_pEngine = nullptr; }
};

bool g_bOnce = false;
std::map<std::pair<bool, int64_t>, double> g_MillisPerCheck;  // (damaged, KiB) -> ms

void CheckStream(benchmark::State& state, bool bDamaged)
{
    const int64_t nKiB = state.range(0);
    SavedWorld world(static_cast<size_t>(nKiB) << 10);
    if (!world.sError.empty()) {
        state.SkipWithError(world.sError.c_str());
        return;
    }
    const std::vector<uint8_t>& bytes = bDamaged ? world.damaged : world.good;
    double seconds = 0.0;
    int64_t checks = 0;
    for (auto _ : state) {
        BytesStream in(&bytes);
        const auto start = std::chrono::steady_clock::now();
        const uint32_t nResult = world.eng.Utility()->CheckObjectStream(&in, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++checks;
        if ((nResult != 0) != bDamaged) {
            state.SkipWithError(bDamaged ? "the damaged stream was not refused"
                                         : "the good stream was refused");
            break;
        }
        world.eng.ClearConsoleLines();
    }
    const double millis = checks > 0 ? seconds * 1e3 / checks : 0.0;
    state.counters["ms_per_check"] = millis;
    state.counters["stream_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
    g_MillisPerCheck[{bDamaged, nKiB}] = millis;
}

void BM_Good(benchmark::State& state)
{
    CheckStream(state, false);
}
void BM_Damaged(benchmark::State& state)
{
    CheckStream(state, true);
}

const int64_t kKiB[] = {256, 1024, 16384};

void Register()
{
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"SaveCheck/Good", BM_Good}, {"SaveCheck/Damaged", BM_Damaged}};
    for (const auto& [name, fn] : cases) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
        if (g_bOnce) {
            b->Arg(kKiB[0])->Iterations(1);
        } else {
            for (int64_t n : kKiB)
                b->Arg(n);
            b->MinTime(0.5);
        }
    }
}

void PrintRatios()
{
    std::printf("\n%10s %12s %12s %8s\n", "KiB", "good ms", "refused ms", "ratio");
    for (int64_t n : kKiB) {
        const auto good = g_MillisPerCheck.find({false, n});
        const auto bad = g_MillisPerCheck.find({true, n});
        if (good == g_MillisPerCheck.end() || bad == g_MillisPerCheck.end())
            continue;
        std::printf("%10lld %12.2f %12.2f %8.2f\n", static_cast<long long>(n), good->second,
                    bad->second, good->second > 0.0 ? bad->second / good->second : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return engine::RunBenchmarkMain(argc, argv, &g_bOnce, &Register, &PrintRatios);
}
