// KesmirServ: the dedicated server program.
#include "view/BrandleApp.h"

#include "runtime/FileSizeSignal.h"

int main(int argc, char** argv)
{
    // The server library runs in this process: a save or a player file
    // past the file-size limit fails like one on a full disk.
    crt::FailWritesPastFileSizeLimit();
    return theApp.InitInstance(argc, argv);
}
