#pragma once
// Fixed-size object pools.
//
// Small objects that are created and deleted all the time (links, client
// records, action states, AI states, tasks and path nodes) come from pools
// instead of the general heap. A pool hands out slots of one size from
// blocks it allocates in batches; taking and returning a slot is a pop and a
// push of a singly linked free list threaded through the free slots' first
// word. Memory goes back to the heap only on Reset and when the pool dies.
//
// Layout on 64-bit: every slot must hold the free-list pointer, so slots are
// at least 8 bytes and a multiple of 8, and a block header {next block,
// count} takes 16 bytes so that the slots after it stay pointer-aligned.
//
// Single-threaded; NullCS takes no lock.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// One heap allocation of a pool: this header followed by nCount slots.
struct BankBlock {
    BankBlock* pNext;  // the block added before this one
    uint32_t nCount;   // slots in this block
};

// The pool core, a plain record.
struct FixedBank {
    uint32_t nObjectSize;   // size requested
    uint32_t nSlotSize;     // object size rounded up (0: too large to pool)
    uint32_t nGrowCount;    // objects added whenever the pool runs empty
    uint32_t nBlockCount;   // blocks allocated so far
    uint32_t nObjectCount;  // slots allocated so far
    BankBlock* pBlocks;     // most recently added block first
    void* pFree;            // free slots; each holds the next in its first word
};

// Smallest slot and slot granularity: a free slot stores a pointer.
constexpr uint32_t kBankSlotAlign = sizeof(void*);
constexpr size_t kBankBlockHeader = sizeof(BankBlock);
static_assert(kBankBlockHeader % alignof(void*) == 0, "slots after the header must be aligned");

// Sets sizes and growth count; counts 0, no blocks, empty free list.
void BankInit(FixedBank* pBank, uint32_t nObjectSize, uint32_t nGrowCount);
// BankInit, then BankAddBlock(nFirstCount).
int BankInitFilled(FixedBank* pBank, uint32_t nObjectSize, uint32_t nGrowCount,
                   uint32_t nFirstCount);
// Adds one block of n slots at the front of the block list and pushes its
// slots onto the free list, lowest address first, so the highest slot is
// handed out first. n = 0 succeeds without allocating. Returns 1 on
// success, 0 when the block cannot be allocated.
int BankAddBlock(FixedBank* pBank, uint32_t nCount);
// Frees every block; lists empty, counts 0; sizes and growth count stay.
void BankTerm(FixedBank* pBank);

// Takes a slot: pops the free list, growing by the growth count when it is
// empty. Null when no block can be added.
inline void* BankTake(FixedBank* pBank)
{
    if (pBank->pFree == nullptr && !BankAddBlock(pBank, pBank->nGrowCount)) {
        return nullptr;
    }
    void* pSlot = pBank->pFree;
    if (pSlot != nullptr) {
        std::memcpy(&pBank->pFree, pSlot, sizeof(void*));
    }
    return pSlot;
}

// Returns a slot: it becomes the next one handed out. There is no check
// that the slot belongs to this pool or is not already free; null is
// ignored.
inline void BankReturn(FixedBank* pBank, void* pSlot)
{
    if (pSlot == nullptr) {
        return;
    }
    std::memcpy(pSlot, &pBank->pFree, sizeof(void*));
    pBank->pFree = pSlot;
}

// The lock policy that does nothing.
struct NullCS {
    void Enter() {}
    void Leave() {}
};

// Abstract pool: destructor, then Alloc, Free and Reset.
class BaseObjectBank {
public:
    virtual ~BaseObjectBank() {}
    virtual void* AllocObject() = 0;
    virtual void FreeObject(void* pObject) = 0;
    virtual void Reset() = 0;
};

// A pool of objects of type T. Each object taken starts from zeroed bytes
// and is then constructed; Free ends its life and returns the slot.
template <typename T, typename CS = NullCS>
class ObjectBank : public BaseObjectBank {
    static_assert(alignof(T) <= kBankSlotAlign, "pool slots are only pointer-aligned");

public:
    explicit ObjectBank(uint32_t nGrowCount = 32, uint32_t nFirstCount = 0)
    {
        BankInitFilled(&m_Bank, static_cast<uint32_t>(sizeof(T)), nGrowCount, nFirstCount);
    }
    ~ObjectBank() override { BankTerm(&m_Bank); }

    ObjectBank(const ObjectBank&) = delete;
    ObjectBank& operator=(const ObjectBank&) = delete;

    // A new T in a pool slot, or null when the pool cannot grow.
    template <typename... Args>
    T* Alloc(Args&&... args)
    {
        m_CS.Enter();
        void* pSlot = BankTake(&m_Bank);
        m_CS.Leave();
        if (pSlot == nullptr) {
            return nullptr;
        }
        std::memset(pSlot, 0, m_Bank.nSlotSize);
        return ::new (pSlot) T(std::forward<Args>(args)...);
    }

    // Ends the object's life and returns its slot; null is ignored.
    void Free(T* pObject)
    {
        if (pObject == nullptr) {
            return;
        }
        pObject->~T();
        m_CS.Enter();
        BankReturn(&m_Bank, pObject);
        m_CS.Leave();
    }

    void* AllocObject() override { return Alloc(); }
    void FreeObject(void* pObject) override { Free(static_cast<T*>(pObject)); }

    // Frees every block; every object handed out becomes invalid.
    void Reset() override
    {
        m_CS.Enter();
        const uint32_t nObjectSize = m_Bank.nObjectSize;
        const uint32_t nGrowCount = m_Bank.nGrowCount;
        BankTerm(&m_Bank);
        BankInit(&m_Bank, nObjectSize, nGrowCount);
        m_CS.Leave();
    }

    const FixedBank& Bank() const { return m_Bank; }

private:
    FixedBank m_Bank;
    CS m_CS;
};

// Size-class pools: seven pools of 16 to 1024-byte slots behind PoolAlloc.
constexpr int kSizeClassCount = 7;
constexpr uint32_t kSizeClassLargest = 1024;

// The class 0-6 of the smallest slot that holds nBytes; -1 above 1024.
int SizeClassOf(uint32_t nBytes);
// Memory for nBytes: a slot of the smallest class that holds it, or a
// general heap block above 1024 bytes. Null when no memory can be had.
void* PoolAlloc(uint32_t nBytes);
// Gives back memory from PoolAlloc; nBytes must be the size it was taken
// with (the class is found from it). Null is ignored.
void PoolFree(void* pMemory, uint32_t nBytes);
// The pool of one size class (0-6), null for any other class.
FixedBank* SizeClassBank(int nClass);
