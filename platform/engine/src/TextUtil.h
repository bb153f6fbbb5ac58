#pragma once
// Small text helpers of the engine's parsers.
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

std::string Trim(const std::string& s);
std::string ToLower(std::string s);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Splits at blanks and tabs; empty pieces are dropped.
std::vector<std::string> SplitBlanks(const std::string& s);
// Parses up to nMax numbers separated by blanks or commas -> count, or -1
// when a piece is not a number or there are more than nMax.
int ParseNumbers(const std::string& s, float* pOut, int nMax);
// Text files of the engine's own formats (worlds, models) are at most this
// large; a bigger file is refused rather than read into memory.
constexpr size_t kMaxTextFileSize = 16u << 20;
// Reads a whole text file of at most nMax bytes -> true; false with the
// reason ("cannot be read", "is larger than N bytes") in *pError.
bool ReadTextFile(const std::string& sPath, size_t nMax, std::string* pOut, std::string* pError);
// Removes one pair of surrounding double quotes.
std::string Unquote(const std::string& s);

}  // namespace engine
