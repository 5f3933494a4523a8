/*
 * Looks up the first argument in a fixed table of subcommands and runs the match with only the
 * arguments that follow its name. A missing or unknown name prints every subcommand's usage and
 * returns 2.
 */
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

const Command commands[] = {
    {"info", "info PLUGIN              descriptor, audio configurations and parameters",
     &info_command},
    {"state", "state PLUGIN             a fresh instance's saved state, to standard output",
     &state_command},
    {"edit",
     "edit PLUGIN [SECONDS] [--input FILE]\n"
     "                           the editor in a window for SECONDS (default 10) while the\n"
     "                           demonstration signal or FILE plays through the plug-in, looped;\n"
     "                           prints each parameter event and the frames processed (--help)",
     &edit_command},
    {"render",
     "render PLUGIN IN.wav OUT.wav [--set ID=VALUE]... [--block N]\n"
     "                           IN.wav through the plug-in into OUT.wav, time-aligned",
     &render_command},
};

int usage() {
    std::fprintf(stderr, "usage: korvel-host COMMAND ...\n");
    // Each usage text starts with the command's name and may run over several indented lines.
    for (const Command& command : commands) std::fprintf(stderr, "  %s\n", command.usage);
    return 2;
}

}  // namespace

int run_program(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const Command& command : commands) {
        // For example, "render a b c" runs render_command with argc 3 and argv pointing at "a".
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    }
    return usage();
}
