#include "World/DamageTimer.h"

#include "AI/AIBase.h"
#include "Module/EngineInterface.h"

#include <algorithm>

DamageTimer* DamageTimerList::Find(ObjHandle hObject) const
{
    if (!hObject)
        return nullptr;
    for (const auto& pRecord : m_Records) {
        if (pRecord->m_Link.m_hTarget == hObject)
            return pRecord.get();
    }
    return nullptr;
}

void DamageTimerList::DropGone()
{
    std::erase_if(m_Records, [](const std::unique_ptr<DamageTimer>& pRecord) {
        return pRecord->m_Link.m_hTarget == 0;
    });
}

bool DamageTimerList::TakeDue(ObjHandle hOwner, ObjHandle hObject)
{
    if (!hObject || hObject == hOwner)
        return false;
    // A character in its damage grace would drop the blow: its second does
    // not start (nor its record), so the blow comes when the grace is over.
    if (CAIBase::InDamageGrace(hObject))
        return false;
    DropGone();
    if (DamageTimer* pRecord = Find(hObject)) {
        if (!pRecord->m_Timer.IsDone())
            return false;
        pRecord->m_Timer.Start(kDamageTimerPeriod);
        return true;
    }
    auto pRecord = std::make_unique<DamageTimer>();
    // An object the engine will not track cannot be timed: it gets no record
    // (and is hurt at its contact as a first contact).
    if (pRecord->m_Link.Link(hOwner, hObject) != 0 || pRecord->m_Link.m_hTarget != hObject)
        return true;
    pRecord->m_Timer.Start(kDamageTimerPeriod);
    m_Records.push_back(std::move(pRecord));
    return true;
}

namespace {
// An object in a stored form: its handle's four bytes.
constexpr uint32_t kSavedObjectBytes = 4;
constexpr uint32_t kSavedRecordBytes = kSavedObjectBytes + CAITimer::kSavedBytes;
}  // namespace

void DamageTimerList::Save(MessageHandle hWrite) const
{
    if (!g_pEngine || !hWrite)
        return;
    g_pEngine->WriteDWord(hWrite, static_cast<uint32_t>(m_Records.size()));
    for (const auto& pRecord : m_Records) {
        g_pEngine->WriteObject(hWrite, pRecord->m_Link.m_hTarget);
        pRecord->m_Timer.Save(hWrite);
    }
}

bool DamageTimerList::LoadAppended(ObjHandle hOwner, MessageHandle hRead)
{
    Clear();
    if (!g_pEngine || !hRead || g_pEngine->GetMessageBytesLeft(hRead) < 4)
        return true;
    const uint32_t nCount = g_pEngine->ReadDWord(hRead);
    if (static_cast<uint64_t>(nCount) * kSavedRecordBytes > g_pEngine->GetMessageBytesLeft(hRead))
        return false;
    for (uint32_t i = 0; i < nCount; ++i) {
        const ObjHandle hObject = g_pEngine->ReadObject(hRead);
        auto pRecord = std::make_unique<DamageTimer>();
        pRecord->m_Timer.Load(hRead);
        if (!hObject || hObject == hOwner || Find(hObject))
            continue;
        if (pRecord->m_Link.Link(hOwner, hObject) != 0 || pRecord->m_Link.m_hTarget != hObject)
            continue;
        m_Records.push_back(std::move(pRecord));
    }
    return true;
}
