/*
 * POSIX versions of the file helpers. open_file passes the path straight to fopen, and
 * error_description falls back to a fixed text when strerrordesc_np returns null.
 */
#include "file_open.h"

#include <cstring>

namespace dsp {

std::FILE* open_file(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

const char* error_description(int error) {
    const char* text = strerrordesc_np(error);
    return text ? text : "file error";
}

}  // namespace dsp
