#include "ObjectBank.h"

#include <cstdlib>

namespace {

// Block memory. A size of 0 counts as a failed allocation; release ignores
// null.
void* BlockAlloc(size_t nBytes)
{
    return nBytes == 0 ? nullptr : std::malloc(nBytes);
}

void BlockFree(void* pMemory)
{
    if (pMemory != nullptr) {
        std::free(pMemory);
    }
}

// Object size rounded up to hold the free-list link: at least one pointer,
// a whole number of pointers. 0 when the size cannot be rounded in 32 bits.
uint32_t SlotSizeOf(uint32_t nObjectSize)
{
    const uint64_t nSize = nObjectSize < kBankSlotAlign ? kBankSlotAlign : nObjectSize;
    const uint64_t nRounded = (nSize + kBankSlotAlign - 1) / kBankSlotAlign * kBankSlotAlign;
    return nRounded > UINT32_MAX ? 0 : static_cast<uint32_t>(nRounded);
}

}  // namespace

void BankInit(FixedBank* pBank, uint32_t nObjectSize, uint32_t nGrowCount)
{
    pBank->nObjectSize = nObjectSize;
    pBank->nSlotSize = SlotSizeOf(nObjectSize);
    pBank->nGrowCount = nGrowCount;
    pBank->nBlockCount = 0;
    pBank->nObjectCount = 0;
    pBank->pBlocks = nullptr;
    pBank->pFree = nullptr;
}

int BankInitFilled(FixedBank* pBank, uint32_t nObjectSize, uint32_t nGrowCount,
                   uint32_t nFirstCount)
{
    BankInit(pBank, nObjectSize, nGrowCount);
    return BankAddBlock(pBank, nFirstCount);
}

int BankAddBlock(FixedBank* pBank, uint32_t nCount)
{
    if (nCount == 0) {
        return 1;
    }
    // A slot size of 0 (object too large to pool), a block too large to
    // describe or a pool whose counters would overflow cannot grow.
    const size_t nSlot = pBank->nSlotSize;
    if (nSlot == 0 || nCount > (SIZE_MAX - kBankBlockHeader) / nSlot ||
        pBank->nObjectCount > UINT32_MAX - nCount || pBank->nBlockCount == UINT32_MAX) {
        return 0;
    }
    void* pMemory = BlockAlloc(kBankBlockHeader + nCount * nSlot);
    if (pMemory == nullptr) {
        return 0;
    }
    BankBlock* pBlock = static_cast<BankBlock*>(pMemory);
    pBlock->pNext = pBank->pBlocks;
    pBlock->nCount = nCount;
    pBank->pBlocks = pBlock;
    pBank->nBlockCount += 1;
    pBank->nObjectCount += nCount;

    // Lowest address pushed first: the highest slot ends on top.
    unsigned char* pSlot = static_cast<unsigned char*>(pMemory) + kBankBlockHeader;
    for (uint32_t i = 0; i < nCount; ++i, pSlot += nSlot) {
        BankReturn(pBank, pSlot);
    }
    return 1;
}

void BankTerm(FixedBank* pBank)
{
    BankBlock* pBlock = pBank->pBlocks;
    while (pBlock != nullptr) {
        BankBlock* pNext = pBlock->pNext;
        BlockFree(pBlock);
        pBlock = pNext;
    }
    pBank->pBlocks = nullptr;
    pBank->pFree = nullptr;
    pBank->nBlockCount = 0;
    pBank->nObjectCount = 0;
}

// ---------------------------------------------------------------------------
// Size-class pools

namespace {

struct SizeClassInfo {
    uint32_t nSlotSize;
    uint32_t nCount;  // first block and growth count
};

constexpr SizeClassInfo kSizeClasses[kSizeClassCount] = {
    {16, 100}, {32, 100}, {64, 100}, {128, 50}, {256, 10}, {512, 5}, {1024, 5},
};

// The seven pools, filled when first used and emptied at process exit.
// Built on first use so that static objects of other files may take pool
// memory while they are constructed.
struct SizeClassPools {
    FixedBank banks[kSizeClassCount];

    SizeClassPools()
    {
        for (int i = 0; i < kSizeClassCount; ++i) {
            BankInitFilled(&banks[i], kSizeClasses[i].nSlotSize, kSizeClasses[i].nCount,
                           kSizeClasses[i].nCount);
        }
    }
    ~SizeClassPools()
    {
        for (FixedBank& bank : banks) {
            BankTerm(&bank);
        }
    }
};

SizeClassPools& Pools()
{
    static SizeClassPools s_Pools;
    return s_Pools;
}

// Fill the pools while the program starts, so that their first blocks are
// in place before play begins.
[[maybe_unused]] const bool s_bPoolsFilled = (Pools(), true);

}  // namespace

int SizeClassOf(uint32_t nBytes)
{
    for (int i = 0; i < kSizeClassCount; ++i) {
        if (nBytes <= kSizeClasses[i].nSlotSize) {
            return i;
        }
    }
    return -1;
}

void* PoolAlloc(uint32_t nBytes)
{
    const int nClass = SizeClassOf(nBytes);
    if (nClass < 0) {
        return std::malloc(nBytes);
    }
    return BankTake(&Pools().banks[nClass]);
}

void PoolFree(void* pMemory, uint32_t nBytes)
{
    if (pMemory == nullptr) {
        return;
    }
    const int nClass = SizeClassOf(nBytes);
    if (nClass < 0) {
        std::free(pMemory);
        return;
    }
    BankReturn(&Pools().banks[nClass], pMemory);
}

FixedBank* SizeClassBank(int nClass)
{
    if (nClass < 0 || nClass >= kSizeClassCount) {
        return nullptr;
    }
    return &Pools().banks[nClass];
}
