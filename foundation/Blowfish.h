#pragma once
// Blowfish block cipher for the enciphered data files (".enc" / ".ENC").
//
// Cipher state is process-wide: one P-array and one set of S-boxes shared by
// every CBlowfish object. The objects hold nothing; each SetKey/Initialize
// restarts the schedule from the published initial values. One cipher
// operation at a time (the module is single-threaded).
//
// Blocks are 8 bytes taken as two 32-bit halves, left = bytes 0-3 and
// right = bytes 4-7, each in little-endian byte order. Blocks are independent
// (ECB).
//
// Enciphered file layout for a plaintext of L bytes, n = L / 8 + 1:
//   8 * n bytes  the plaintext cut into 8-byte blocks, the last one padded
//                with zero bytes, each block enciphered;
//   1 byte       k = L mod 8, the plaintext bytes in the last block (0..7),
//                stored plain.
// A file is therefore always 8n + 1 bytes long with n >= 1.
#include <cstddef>
#include <cstdint>

class CBlowfish {
public:
    // Result of deciphering a whole file.
    enum EDecryptResult {
        DECRYPT_OK = 0,
        DECRYPT_BAD_LENGTH,    // file length is not 8n + 1 (n >= 1): damaged
        DECRYPT_BAD_TRAILER,   // trailing byte is not 0..7: damaged
        DECRYPT_OUTPUT_FULL,   // the plaintext does not fit the output buffer
        DECRYPT_BAD_ARGUMENT,  // null buffer with a non-zero length
    };

    // Key bytes that enter the schedule when a key text is set.
    static constexpr size_t kKeyLength = 4;
    // Largest key Initialize accepts (the published limit of 448 bits).
    static constexpr size_t kMaxKeyLength = 56;
    // File bytes beyond the enciphered blocks (the trailing count byte).
    static constexpr size_t kTrailerSize = 1;
    static constexpr size_t kBlockSize = 8;

    CBlowfish() {}
    ~CBlowfish() {}

    // Sets the key from a text: its first 4 bytes. A text shorter than 4
    // bytes contributes its bytes followed by zero bytes (its terminator
    // and nothing read past it). Returns false for a null text.
    bool SetKey(const char* pszKey);

    // The Blowfish key schedule with key bytes pKey[0..nKeyLen-1].
    // Returns false, leaving the state untouched, when the key is null or its
    // length is 0 or above kMaxKeyLength.
    bool Initialize(const uint8_t* pKey, size_t nKeyLen);

    // One block in place.
    void Encipher(uint32_t* pLeft, uint32_t* pRight) const;
    void Decipher(uint32_t* pLeft, uint32_t* pRight) const;

    // Deciphers a whole enciphered file pIn[0..nInLen-1] into pOut, which
    // holds nOutCap bytes; *pOutLen (when not null) receives the number of
    // plaintext bytes written. The plaintext of a sound file is at most
    // nInLen - 2 bytes, so an output buffer of the input's length suffices.
    //
    // A damaged file (length not 8n + 1, trailing byte above 7) fails: only
    // the blocks that a following full block confirms are written, and never
    // a byte past nOutCap. When the output is too small, the blocks that fit
    // whole are written and the call fails with DECRYPT_OUTPUT_FULL.
    EDecryptResult DecryptStream(const uint8_t* pIn, size_t nInLen, uint8_t* pOut, size_t nOutCap,
                                 size_t* pOutLen) const;

    // Length of the enciphered file for a plaintext of nPlainLen bytes.
    static size_t EncipheredSize(size_t nPlainLen)
    {
        return (nPlainLen / kBlockSize + 1) * kBlockSize + kTrailerSize;
    }

    // A short English description of a result, for error messages.
    static const char* ResultText(EDecryptResult eResult);

    // Block halves from and to 8 bytes in the file's byte order.
    static void ReadBlock(const uint8_t* p, uint32_t* pLeft, uint32_t* pRight);
    static void WriteBlock(uint8_t* p, uint32_t nLeft, uint32_t nRight);
};
