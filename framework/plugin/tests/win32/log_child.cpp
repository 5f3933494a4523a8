// Installs the logger from the environment and logs one info line; with the argument "fatal" it
// fails an invariant instead.
#include "framework/logger.h"

#include <cstring>

int main(int argc, char** argv) {
    fw::install_logger();
    if (argc > 1 && std::strcmp(argv[1], "fatal") == 0) FW_INVARIANT(false, "child invariant");
    fw::log(fw::LogLevel::Info, "hello debugger");
    return 0;
}
