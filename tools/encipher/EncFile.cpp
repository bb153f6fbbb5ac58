#include "EncFile.h"

#include "Blowfish.h"
#include "runtime/RegularFile.h"
#include "runtime/WholeFile.h"

#include <cstring>

namespace encfile {

namespace {

bool KeyUsable(const char* pszKey)
{
    return pszKey != nullptr && std::strlen(pszKey) >= kKeyBytes;
}

// Writes the output whole or not at all (crt::WriteWholeFile): a failed
// write (a full disk, the file-size limit, a read-only folder) leaves the
// old output as it was, also when the output is the input. A folder, a
// named pipe or a device in the output's place is refused and left alone; a
// symbolic link is written through to the file it names.
bool WriteWholeFile(const char* pszPath, const std::vector<uint8_t>& data, std::string* pWhy)
{
    if (crt::WriteWholeFile(pszPath, data.data(), data.size(), pWhy))
        return true;
    // The caller names the output itself: keep only the reason.
    const std::string sPrefix = std::string(pszPath) + ": ";
    if (pWhy->compare(0, sPrefix.size(), sPrefix) == 0)
        pWhy->erase(0, sPrefix.size());
    return false;
}

}  // namespace

EncResult EncipherBuffer(const uint8_t* pPlain, size_t nLen, const char* pszKey,
                         std::vector<uint8_t>* pOut)
{
    if (pOut == nullptr || (pPlain == nullptr && nLen != 0)) {
        return ENC_BAD_ARGUMENT;
    }
    if (!KeyUsable(pszKey)) {
        return ENC_BAD_KEY;
    }
    CBlowfish bf;
    if (!bf.SetKey(pszKey)) {
        return ENC_BAD_KEY;
    }

    const size_t nBlocks = nLen / CBlowfish::kBlockSize + 1;
    pOut->assign(CBlowfish::EncipheredSize(nLen), 0);
    uint8_t* pDst = pOut->data();
    for (size_t i = 0; i < nBlocks; ++i) {
        // The last block is padded with zero bytes (all zeros when the
        // length is a multiple of 8).
        uint8_t block[CBlowfish::kBlockSize] = {};
        const size_t nAt = i * CBlowfish::kBlockSize;
        const size_t nTake =
            nLen - nAt < CBlowfish::kBlockSize ? nLen - nAt : CBlowfish::kBlockSize;
        if (nTake > 0) {
            std::memcpy(block, pPlain + nAt, nTake);
        }
        uint32_t l;
        uint32_t r;
        CBlowfish::ReadBlock(block, &l, &r);
        bf.Encipher(&l, &r);
        CBlowfish::WriteBlock(pDst + nAt, l, r);
    }
    (*pOut)[nBlocks * CBlowfish::kBlockSize] = static_cast<uint8_t>(nLen % CBlowfish::kBlockSize);
    return ENC_OK;
}

EncResult EncipherFile(const char* pszIn, const char* pszOut, const char* pszKey, std::string* pWhy)
{
    std::string sWhy;
    if (pWhy == nullptr)
        pWhy = &sWhy;
    pWhy->clear();
    if (pszIn == nullptr || pszOut == nullptr) {
        return ENC_BAD_ARGUMENT;
    }
    if (!KeyUsable(pszKey)) {
        return ENC_BAD_KEY;
    }
    std::string plain;
    const crt::FileResult read = crt::ReadRegularFile(pszIn, kMaxPlainBytes, &plain);
    if (!read.Ok()) {
        *pWhy = read.m_sWhy;
        return ENC_READ_FAILED;
    }
    std::vector<uint8_t> enciphered;
    const EncResult eResult = EncipherBuffer(reinterpret_cast<const uint8_t*>(plain.data()),
                                             plain.size(), pszKey, &enciphered);
    if (eResult != ENC_OK) {
        return eResult;
    }
    return WriteWholeFile(pszOut, enciphered, pWhy) ? ENC_OK : ENC_WRITE_FAILED;
}

const char* ResultText(EncResult eResult)
{
    static const char* const kTexts[] = {
        "no error",
        "the key must have at least 4 bytes",
        "missing buffer or path",
        "cannot read the input file",
        "cannot write the output file",
    };
    const size_t nIndex = static_cast<size_t>(eResult);
    return nIndex < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[nIndex] : "unknown error";
}

}  // namespace encfile
