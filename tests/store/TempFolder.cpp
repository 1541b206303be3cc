/*
 * Makes a new, empty folder under the system temp folder. On Windows it tries names built from the
 * process id and a counter until one is created; elsewhere mkdtemp fills in a random suffix.
 */
#include "TempFolder.h"

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#endif

namespace fs = std::filesystem;

fs::path makeTempFolder(const std::string& prefix)
{
#ifdef _WIN32
    static unsigned counter = 0;
    for (;;) {
        const fs::path folder = fs::temp_directory_path()
            / (prefix + std::to_string(::_getpid()) + "." + std::to_string(++counter));
        if (fs::create_directory(folder))
            return folder;
    }
#else
    std::string name = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, so name then holds the folder it made.
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return name;
#endif
}
