#pragma once
// Writes fuzz seeds (name, bytes) into the folder an environment variable
// names; nothing when it is unset or empty.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace aitest {

inline void WriteSeedFiles(const char* sVariable,
                           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds)
{
    const char* sFolder = std::getenv(sVariable);
    if (!sFolder || !*sFolder)
        return;
    std::filesystem::create_directories(sFolder);
    for (const auto& [sName, bytes] : seeds) {
        std::ofstream out(std::filesystem::path(sFolder) / sName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace aitest
