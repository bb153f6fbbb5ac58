#pragma once
// Why a program could not be started, in words its user can act on: the
// server front end names its set-up program's failures with it, the
// launcher its game's.
#include <string>

namespace crt {

// Why a program that the system refused to start with nError cannot be run,
// when the error number alone misleads: a program that is there but whose
// "#!" line names no interpreter, ends with a carriage return (a file saved
// with CRLF line ends) or names one that is missing or cannot be run, a
// binary whose loader is missing, or a file that is no program at all ->
// "" when the error number says it.
std::string WhyProgramDoesNotStart(const std::string& sProgram, int nError);

// The whole reason for a refused start: what the entry is when it is no
// regular file, else the words above, else the system's text for nError.
std::string ProgramStartFailure(const std::string& sProgram, int nError);

}  // namespace crt
