// encipher: turns a plain data file into the enciphered form the server
// reads (".enc" files).
//
//   encipher [-k KEY] INPUT OUTPUT
//
// The key is a text of at least 4 bytes (only the first 4 are used). Without
// -k it is taken from the environment variable ENCIPHER_KEY, which keeps it
// out of command lines and build logs.
//
// Only a regular file is read; the output is replaced only once written whole
// (a folder, a named pipe or a device in its place is refused and left
// alone, a symbolic link is written through to the file it names), and a
// run ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT while it writes leaves no temporary
// file. Status 0 on success, 1 when the key is too short or a file cannot be
// read or written, 2 for a wrong command line.
#include "EncFile.h"
#include "runtime/FileSizeSignal.h"
#include "runtime/StandardOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kKeyVariable = "ENCIPHER_KEY";

int Usage()
{
    std::fprintf(stderr,
                 "usage: encipher [-k KEY] INPUT OUTPUT\n"
                 "  KEY: text of at least 4 bytes (first 4 used); default: $%s\n",
                 kKeyVariable);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and the input or output file never takes its number.
    crt::HoldClosedStandardDescriptors();
    // An output past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    const char* pszKey = nullptr;
    const char* apszFiles[2] = {nullptr, nullptr};
    int nFiles = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-k") == 0) {
            if (i + 1 >= argc) {
                return Usage();
            }
            pszKey = argv[++i];
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (nFiles < 2) {
            apszFiles[nFiles++] = argv[i];
        } else {
            return Usage();
        }
    }
    if (nFiles != 2) {
        return Usage();
    }
    if (pszKey == nullptr) {
        pszKey = std::getenv(kKeyVariable);
    }
    if (pszKey == nullptr) {
        std::fprintf(stderr, "encipher: no key given (-k or $%s)\n", kKeyVariable);
        return 2;
    }
    if (std::strlen(pszKey) > encfile::kKeyBytes) {
        std::fprintf(stderr, "encipher: note: only the first %zu bytes of the key are used\n",
                     encfile::kKeyBytes);
    }

    std::string sWhy;
    const encfile::EncResult eResult =
        encfile::EncipherFile(apszFiles[0], apszFiles[1], pszKey, &sWhy);
    if (eResult != encfile::ENC_OK) {
        std::fprintf(stderr, "encipher: %s -> %s: %s%s%s\n", apszFiles[0], apszFiles[1],
                     encfile::ResultText(eResult), sWhy.empty() ? "" : ": ", sWhy.c_str());
        return 1;
    }
    return 0;
}
