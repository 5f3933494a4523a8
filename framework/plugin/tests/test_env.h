#pragma once

// Sets or removes an environment variable of this process (values and names in UTF-8).
namespace fw::test {

void set_env(const char* name, const char* value);
void unset_env(const char* name);

}  // namespace fw::test
