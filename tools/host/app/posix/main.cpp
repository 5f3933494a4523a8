/*
 * POSIX entry point; standard output here already passes bytes unchanged.
 */
#include <unistd.h>

#include "commands.h"
#include "platform.h"

bool stderr_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool set_stdout_binary() {
    return true;
}

int main(int argc, char** argv) {
    return run_program(argc, argv);
}
