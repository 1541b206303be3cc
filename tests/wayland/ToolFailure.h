// How the Wayland tools' clients give up: a line on stderr with the program's name, and exit
// status 1, the status the tools and benchmarks that use them document for "could not measure".
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void toolFailed(const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::exit(1);
}
