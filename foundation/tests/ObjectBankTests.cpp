#include "ObjectBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

// Under AddressSanitizer an allocation larger than its allocator supports
// ends the process instead of failing; the tests of pools that cannot get
// their block need the plain allocator's answer (null), so this test
// program asks the sanitizer for it.
#if defined(__SANITIZE_ADDRESS__)
#define FOUNDATION_TESTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOUNDATION_TESTS_ASAN 1
#endif
#endif
#ifdef FOUNDATION_TESTS_ASAN
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {

uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(FixedBankTest, SlotSizeHoldsAPointerAndStaysAligned)
{
    struct Case {
        uint32_t nObjectSize;
        uint32_t nSlotSize;
    };
    const Case cases[] = {
        {0, 8},   {1, 8},   {4, 8},       {8, 8},          {10, 16},
        {16, 16}, {36, 40}, {1024, 1024}, {UINT32_MAX, 0},  // cannot be rounded: the pool can never grow
    };
    for (const Case& c : cases) {
        FixedBank bank;
        BankInit(&bank, c.nObjectSize, 32);
        EXPECT_EQ(bank.nObjectSize, c.nObjectSize);
        EXPECT_EQ(bank.nSlotSize, c.nSlotSize) << "object size " << c.nObjectSize;
        EXPECT_EQ(bank.nGrowCount, 32u);
        EXPECT_EQ(bank.nBlockCount, 0u);
        EXPECT_EQ(bank.nObjectCount, 0u);
        EXPECT_EQ(bank.pBlocks, nullptr);
        EXPECT_EQ(bank.pFree, nullptr);
    }
    EXPECT_EQ(sizeof(BankBlock), 16u);
}

TEST(FixedBankTest, FreshBlockHandsOutHighestSlotFirstAndReusesLastReturned)
{
    FixedBank bank;
    BankInit(&bank, 10, 32);
    void* pFirst = BankTake(&bank);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(bank.nBlockCount, 1u);
    EXPECT_EQ(bank.nObjectCount, 32u);

    // The 32nd slot of the block, right after the 16-byte header.
    const uintptr_t nSlots = Addr(bank.pBlocks) + sizeof(BankBlock);
    EXPECT_EQ(Addr(pFirst), nSlots + 31 * bank.nSlotSize);
    EXPECT_EQ(Addr(pFirst) % alignof(void*), 0u);

    // Downwards through the block, then last in, first out.
    void* pSecond = BankTake(&bank);
    EXPECT_EQ(Addr(pSecond), nSlots + 30 * bank.nSlotSize);
    BankReturn(&bank, pFirst);
    EXPECT_EQ(BankTake(&bank), pFirst);
    BankReturn(&bank, nullptr);  // ignored: the list stays intact
    EXPECT_EQ(Addr(BankTake(&bank)), nSlots + 29 * bank.nSlotSize);
    BankTerm(&bank);
}

TEST(FixedBankTest, GrowsByGrowthCountAndTermKeepsSizes)
{
    FixedBank bank;
    ASSERT_EQ(BankInitFilled(&bank, 24, 4, 3), 1);
    EXPECT_EQ(bank.nBlockCount, 1u);
    EXPECT_EQ(bank.nObjectCount, 3u);

    std::set<void*> taken;
    for (int i = 0; i < 7; ++i) {
        void* p = BankTake(&bank);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(taken.insert(p).second) << "slot handed out twice";
    }
    EXPECT_EQ(bank.nBlockCount, 2u);  // 3 first, then one block of 4
    EXPECT_EQ(bank.nObjectCount, 7u);
    EXPECT_EQ(bank.pFree, nullptr);

    EXPECT_EQ(BankAddBlock(&bank, 0), 1);  // allocates nothing
    EXPECT_EQ(bank.nBlockCount, 2u);

    BankTerm(&bank);
    EXPECT_EQ(bank.nBlockCount, 0u);
    EXPECT_EQ(bank.nObjectCount, 0u);
    EXPECT_EQ(bank.pBlocks, nullptr);
    EXPECT_EQ(bank.pFree, nullptr);
    EXPECT_EQ(bank.nObjectSize, 24u);
    EXPECT_EQ(bank.nSlotSize, 24u);
    EXPECT_EQ(bank.nGrowCount, 4u);
}

TEST(FixedBankTest, BlockThatCannotBeAllocatedGivesNull)
{
    // Growth count 0: the empty pool cannot grow.
    FixedBank empty;
    BankInit(&empty, 16, 0);
    EXPECT_EQ(BankTake(&empty), nullptr);

    // A slot too large to describe, and a block too large for memory.
    FixedBank huge;
    BankInit(&huge, UINT32_MAX, 1);
    EXPECT_EQ(BankAddBlock(&huge, 1), 0);
    EXPECT_EQ(BankTake(&huge), nullptr);
    EXPECT_EQ(huge.nBlockCount, 0u);

    FixedBank wide;
    BankInit(&wide, 0x80000000u, UINT32_MAX);
    EXPECT_EQ(BankTake(&wide), nullptr);
    EXPECT_EQ(wide.nObjectCount, 0u);
}

struct Tracked {
    static int s_nLive;
    int nValue;
    void* pPad;
    explicit Tracked(int n = 7)
        : nValue(n)
    {
        ++s_nLive;
    }
    ~Tracked() { --s_nLive; }
};
int Tracked::s_nLive = 0;

TEST(ObjectBankTest, AllocConstructsFromZeroedSlotAndFreeDestroys)
{
    ObjectBank<Tracked, NullCS> pool(2);
    Tracked* a = pool.Alloc();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nValue, 7);
    EXPECT_EQ(a->pPad, nullptr);
    Tracked* b = pool.Alloc(42);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nValue, 42);
    EXPECT_EQ(Tracked::s_nLive, 2);

    // A reused slot reads as zero again before construction.
    a->pPad = a;
    pool.Free(a);
    EXPECT_EQ(Tracked::s_nLive, 1);
    Tracked* c = pool.Alloc();
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->pPad, nullptr);

    // Through the abstract base as well.
    BaseObjectBank& base = pool;
    void* d = base.AllocObject();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pool.Bank().nBlockCount, 2u);
    base.FreeObject(d);
    pool.Free(b);
    pool.Free(c);
    pool.Free(nullptr);
    EXPECT_EQ(Tracked::s_nLive, 0);
}

TEST(ObjectBankTest, ResetDropsBlocksAndKeepsSizes)
{
    ObjectBank<Tracked, NullCS> pool(8, 8);
    EXPECT_EQ(pool.Bank().nObjectCount, 8u);
    EXPECT_EQ(pool.Bank().nObjectSize, sizeof(Tracked));
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(pool.Alloc(), nullptr);
    }
    EXPECT_EQ(pool.Bank().nBlockCount, 2u);
    pool.Reset();  // objects handed out are invalid now (never destroyed)
    Tracked::s_nLive = 0;
    EXPECT_EQ(pool.Bank().nBlockCount, 0u);
    EXPECT_EQ(pool.Bank().nObjectCount, 0u);
    EXPECT_EQ(pool.Bank().nGrowCount, 8u);
    EXPECT_EQ(pool.Bank().nObjectSize, sizeof(Tracked));
    Tracked* p = pool.Alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.Bank().nObjectCount, 8u);
    pool.Free(p);
}

TEST(SizeClassPoolTest, ClassesBySize)
{
    struct Case {
        uint32_t nBytes;
        int nClass;
    };
    const Case cases[] = {
        {0, 0},   {1, 0},   {16, 0},   {17, 1},    {32, 1},          {33, 2},
        {64, 2},  {65, 3},  {128, 3},  {129, 4},   {256, 4},         {257, 5},
        {512, 5}, {513, 6}, {1024, 6}, {1025, -1}, {UINT32_MAX, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SizeClassOf(c.nBytes), c.nClass) << c.nBytes << " bytes";
    }
}

TEST(SizeClassPoolTest, PoolsStartFilledAndServeTheirClass)
{
    const uint32_t kSlot[kSizeClassCount] = {16, 32, 64, 128, 256, 512, 1024};
    const uint32_t kCount[kSizeClassCount] = {100, 100, 100, 50, 10, 5, 5};
    for (int i = 0; i < kSizeClassCount; ++i) {
        const FixedBank* pBank = SizeClassBank(i);
        ASSERT_NE(pBank, nullptr);
        EXPECT_EQ(pBank->nSlotSize, kSlot[i]);
        EXPECT_EQ(pBank->nGrowCount, kCount[i]);
        EXPECT_GE(pBank->nObjectCount, kCount[i]);
    }
    EXPECT_EQ(SizeClassBank(-1), nullptr);
    EXPECT_EQ(SizeClassBank(kSizeClassCount), nullptr);

    // 17 bytes come from the 32-byte class: the slot on top of its list.
    FixedBank* pBank32 = SizeClassBank(1);
    void* pTop = pBank32->pFree;
    void* p17 = PoolAlloc(17);
    ASSERT_NE(p17, nullptr);
    if (pTop != nullptr) {
        EXPECT_EQ(p17, pTop);
    }
    PoolFree(p17, 17);
    EXPECT_EQ(pBank32->pFree, p17);

    // 1025 bytes come from the general heap and leave every pool alone.
    std::vector<void*> tops;
    for (int i = 0; i < kSizeClassCount; ++i) {
        tops.push_back(SizeClassBank(i)->pFree);
    }
    void* pLarge = PoolAlloc(1025);
    ASSERT_NE(pLarge, nullptr);
    for (int i = 0; i < kSizeClassCount; ++i) {
        EXPECT_EQ(SizeClassBank(i)->pFree, tops[i]);
    }
    PoolFree(pLarge, 1025);
    PoolFree(nullptr, 16);
}

TEST(SizeClassPoolTest, EmptyClassGrowsByItsCount)
{
    // Drain the 1024-byte class and take one more: one block of 5 is added.
    FixedBank* pBank = SizeClassBank(6);
    std::vector<void*> taken;
    while (pBank->pFree != nullptr) {
        taken.push_back(PoolAlloc(1000));
    }
    const uint32_t nBefore = pBank->nObjectCount;
    taken.push_back(PoolAlloc(1024));
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_EQ(pBank->nObjectCount, nBefore + 5);
    for (void* p : taken) {
        PoolFree(p, 1024);
    }
}

}  // namespace
