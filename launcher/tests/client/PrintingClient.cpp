// A stand-in for the game's client program: prints its working directory and
// each argument on a line of its own, and exits 0.
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    char cwd[4096];
    std::printf("cwd %s\n", ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    for (int i = 0; i < argc; ++i)
        std::printf("arg %s\n", argv[i]);
    return 0;
}
