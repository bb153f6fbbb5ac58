// KesmirServ: the dedicated server program.
#include "view/BrandleApp.h"

#include "runtime/FileSizeSignal.h"
#include "runtime/StandardOutput.h"
#include "runtime/StopSignals.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed standard descriptor stays closed
    // to reads and writes, and no file of the program's own takes its number.
    crt::HoldClosedStandardDescriptors();
    // Whatever signal actions its parent left: the ends of its set-up
    // program and library probe are learnt (SIGCHLD not ignored), and a
    // closed standard error fails a write instead of ending the program.
    crt::SetSignalsAtStart();
    // The server library runs in this process: a save or a player file
    // past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    // Under an address-space limit (ulimit -v, a service's LimitAS=) a thread
    // whose own allocation arena cannot be reserved tries again at every
    // allocation, and the start crawls for many seconds. The program has a
    // handful of threads (the dialog, the server's worker): one arena for all
    // keeps each allocation on its quick path, so a start under a tight limit
    // either works or fails at once with its reason.
    mallopt(M_ARENA_MAX, 1);
    return theApp.InitInstance(argc, argv);
}
