#pragma once
// Enciphering of data files into the layout the server deciphers: the
// plaintext cut into 8-byte blocks (the last padded with zero bytes, an
// all-zero block when the length is a multiple of 8), each enciphered with
// Blowfish in ECB mode, followed by one plain byte holding the number of
// plaintext bytes in the last block (0-7). The server itself only deciphers;
// this is for preparing data files and test fixtures.
//
// The key is a text of which the first 4 bytes are used, exactly as the
// server's CBlowfish::SetKey takes it. It is always supplied by the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace encfile {

enum EncResult {
    ENC_OK = 0,
    ENC_BAD_KEY,       // no key, or fewer than 4 bytes
    ENC_BAD_ARGUMENT,  // a null buffer or path
    ENC_READ_FAILED,   // input missing or unreadable
    ENC_WRITE_FAILED,  // output could not be written in full
};

// Bytes of the key that enter the cipher.
constexpr size_t kKeyBytes = 4;

// Enciphers pPlain[0..nLen-1] into *pOut (replaced), 8n+1 bytes.
EncResult EncipherBuffer(const uint8_t* pPlain, size_t nLen, const char* pszKey,
                         std::vector<uint8_t>* pOut);

// Plain files are data files of the deployment; a larger one is refused.
constexpr size_t kMaxPlainBytes = 64u << 20;

// Reads the plain file pszIn (a regular file of at most kMaxPlainBytes) and
// writes its enciphered form to pszOut (a regular file or a new one), whole
// or not at all: a failed write leaves any old output as it was and no
// partial file behind, also when pszOut is pszIn. *pWhy (when given)
// receives the reason a file could not be read or written.
EncResult EncipherFile(const char* pszIn, const char* pszOut, const char* pszKey,
                       std::string* pWhy = nullptr);

// A short English description of a result, for messages.
const char* ResultText(EncResult eResult);

}  // namespace encfile
