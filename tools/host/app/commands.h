#pragma once

// Each subcommand of korvel-host lives in its own file and gets the arguments after its name.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

// The whole program on UTF-8 arguments; each platform's main calls it.
int run_program(int argc, char** argv);

int info_command(int argc, char** argv);
int state_command(int argc, char** argv);
int edit_command(int argc, char** argv);
int render_command(int argc, char** argv);
