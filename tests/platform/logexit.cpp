// A program that logs `count` numbered lines of `length` filler bytes on its
// log channel (the standard error) and returns from main at once: what the
// channel held is written at exit, or given up after its bound.

#include "log.h"

#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[1]);
    const int length = std::atoi(argv[2]);
    platform::installLogChannel();
    const QString filler(length, QLatin1Char('x'));
    for (int n = 0; n < count; ++n)
        zlog() << "line" << n << filler;
    return 0;
}
