#include "runtime/CrtRandom.h"

namespace crt {

Random& GlobalRandom()
{
    static Random s_random(1);
    return s_random;
}

}  // namespace crt
