#include "Talents/SpellDefs.h"

zSymTab<CSpellDef> g_SpellDefs(ZCOLL_OWNS);

bool InsertSpellDef(CSpellDef* pDef)
{
    if (pDef == nullptr)
        return false;
    const char* pszKey = pDef->m_sKey.c_str();
    if (g_SpellDefs.Lookup(pszKey) != nullptr)
        return false;
    if (g_SpellDefs.InsertAtLookup(pszKey, pDef) != pDef)
        return false;
    // Only a definition the table keeps gives its texts to the pool.
    pDef->PoolTexts();
    return true;
}

CSpellDef* FindSpellDef(const char* pszKey)
{
    return pszKey ? g_SpellDefs.Lookup(pszKey) : nullptr;
}

void ForEachSpellDef(SpellDefVisitFn fn, void* pUserData)
{
    if (fn == nullptr)
        return;
    struct Visit {
        SpellDefVisitFn fn;
        void* pUserData;
    } visit{fn, pUserData};
    g_SpellDefs.ForEach(
        [](const char* pszKey, void* pValue, void* pUser) {
            Visit* v = static_cast<Visit*>(pUser);
            v->fn(pszKey, static_cast<CSpellDef*>(pValue), v->pUserData);
        },
        &visit);
}

namespace {

template <class Pred>
void Collect(zSList& list, Pred pred)
{
    struct Ctx {
        zSList* pList;
        Pred* pPred;
    } ctx{&list, &pred};
    ForEachSpellDef(
        [](const char*, CSpellDef* pDef, void* pUser) {
            Ctx* c = static_cast<Ctx*>(pUser);
            if ((*c->pPred)(*pDef))
                c->pList->Append(pDef);
        },
        &ctx);
}

}  // namespace

void GetSpellDefsByTotem(int32_t nTotem, zSList& list)
{
    Collect(list, [nTotem](const CSpellDef& def) { return def.m_nTotem == nTotem; });
}

void GetSpellDefsBySpellBits(uint32_t dwMask, zSList& list)
{
    Collect(list, [dwMask](const CSpellDef& def) { return (def.m_dwSpellBits & dwMask) != 0; });
}
