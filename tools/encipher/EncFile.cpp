#include "EncFile.h"

#include "Blowfish.h"
#include "runtime/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace encfile {

namespace {

bool KeyUsable(const char* pszKey)
{
    return pszKey != nullptr && std::strlen(pszKey) >= kKeyBytes;
}

bool WriteWholeFile(const char* pszPath, const std::vector<uint8_t>& data, std::string* pWhy)
{
    crt::FileResult r;
    FILE* pFile = crt::OpenRegularFileForWriting(pszPath, "wb", &r);
    if (pFile == nullptr) {
        *pWhy = r.m_sWhy;
        return false;
    }
    bool bOk = std::fwrite(data.data(), 1, data.size(), pFile) == data.size();
    bOk = (std::fclose(pFile) == 0) && bOk;
    if (!bOk) {
        *pWhy = std::strerror(errno);
        std::remove(pszPath);
    }
    return bOk;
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
