// KesmirServ: the dedicated server program.
#include "view/BrandleApp.h"

int main(int argc, char** argv)
{
    return theApp.InitInstance(argc, argv);
}
