#pragma once
// CTouchNotify: an aggregate that keeps the set of objects currently
// touching its owner (at most 20). A touch adds the toucher once (never the
// level object, nor one the filter refuses); each update drops the touchers
// that have gone or whose box no longer overlaps the owner's.
#include "Framework/BaseClass.h"
#include "Framework/ILink.h"

#include <vector>

class CTouchNotify : public Aggregate {
public:
    using Filter = bool (*)(ObjHandle hObject);
    static constexpr int kMaxTouchers = 20;

    CTouchNotify();
    ~CTouchNotify() override;
    CTouchNotify(const CTouchNotify&) = delete;
    CTouchNotify& operator=(const CTouchNotify&) = delete;

    // Binds the aggregate to its owner (adding OBJFLAG_TOUCHNOTIFY to the
    // owner's flags) -> false for a null owner.
    bool Init(ObjHandle hObject, Filter pfnFilter);

    uint32_t OnEngineMessage(BaseClass* pOwner, uint32_t msgId, void* pData, float fData) override;

    int Count() const { return m_nCount; }
    // The target of entry i (0 when out of range or gone).
    ObjHandle Toucher(int i) const;

    ObjHandle m_hObject;
    Filter m_pfnFilter;
    std::vector<CILink*> m_Touchers;  // kMaxTouchers entries once bound; the first m_nCount used

private:
    void AddToucher(ObjHandle hToucher);
    void DropSeparated();
    void FreeEntry(int i);

    int m_nCount;
};
