// Writes Places::executableDirectory() to stdout as raw bytes, for the test that runs a copy of
// this program from a folder with an unusual name.
#include "Places.h"

#include <cstdio>
#include <string>

int main()
{
#ifdef _WIN32
    // Windows names folders in UTF-16: they are written as UTF-8.
    const std::u8string utf8 = Places::executableDirectory().u8string();
    const std::string bytes(utf8.begin(), utf8.end());
#else
    const std::string bytes = Places::executableDirectory().native();
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return bytes.empty() ? 1 : 0;
}
