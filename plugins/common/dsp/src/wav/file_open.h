#pragma once

#include <cstdio>

namespace dsp {

// Opens a file named by a UTF-8 path with fopen's mode letters (ASCII); errno tells why not.
std::FILE* open_file(const char* path, const char* mode);

// The system's description of an errno value.
const char* error_description(int error);

}  // namespace dsp
