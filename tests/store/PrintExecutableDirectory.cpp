// Writes Places::executableDirectory() to stdout as raw bytes, for the test that runs a copy of
// this program from a folder with an unusual name.
#include "Places.h"

#include <cstdio>
#include <string>

int main()
{
    const std::string bytes = Places::executableDirectory().native();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return bytes.empty() ? 1 : 0;
}
