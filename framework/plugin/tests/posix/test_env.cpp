/*
 * Wraps POSIX setenv, replacing existing values, and unsetenv for tests.
 */
#include "test_env.h"

#include <cstdlib>

namespace fw::test {

void set_env(const char* name, const char* value) {
    setenv(name, value, 1);
}

void unset_env(const char* name) {
    unsetenv(name);
}

}  // namespace fw::test
