/*
 * Writes a plug-in's saved state to standard output as raw bytes. A usage error returns 2, and a
 * failure to open the plug-in, save its state or write the bytes returns 1.
 */
#include <cstdio>

#include "commands.h"
#include "platform.h"
#include "session.h"

int state_command(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: korvel-host state PLUGIN\n");
        return 2;
    }
    Session session;
    if (!open_session(argv[0], session)) return 1;
    auto bytes = session.instance->save_state();
    if (!bytes) {
        std::fprintf(stderr, "korvel-host: %s\n", bytes.error());
        return 1;
    }
    const std::vector<uint8_t>& data = bytes.value();
    // Binary mode is set first so the bytes reach stdout unaltered, and the flush reports write
    // errors that buffering would otherwise hide.
    if (!set_stdout_binary() || std::fwrite(data.data(), 1, data.size(), stdout) != data.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "korvel-host: cannot write standard output\n");
        return 1;
    }
    return 0;
}
