/*
 * Prints what a plug-in declares: its descriptor, its audio configurations and ports, each
 * parameter with its range, value texts and flags, and its latency at 48 kHz. Everything is read
 * through one instance of the library's first plug-in. That instance is activated only at the end
 * to read the latency, then deactivated.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "session.h"

namespace {

// Descriptor strings and port types may be null; they print as "(none)".
const char* text_or_none(const char* text) {
    return text != nullptr ? text : "(none)";
}

std::string features_of(const clap_plugin_descriptor_t& descriptor) {
    std::string out;
    // The features array ends with a null entry; a null array gives an empty string.
    for (const char* const* f = descriptor.features; f != nullptr && *f != nullptr; ++f) {
        if (!out.empty()) out += ", ";
        out += *f;
    }
    return out;
}

std::string flags_of(uint32_t flags) {
    struct Name {
        uint32_t bit;
        const char* name;
    };
    // Flags print in this table's order, separated by spaces: stepped and enum set gives "stepped
    // enum". Bits missing from the table are not shown.
    static const Name names[] = {
        {CLAP_PARAM_IS_STEPPED, "stepped"},
        {CLAP_PARAM_IS_PERIODIC, "periodic"},
        {CLAP_PARAM_IS_HIDDEN, "hidden"},
        {CLAP_PARAM_IS_READONLY, "readonly"},
        {CLAP_PARAM_IS_BYPASS, "bypass"},
        {CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
        {CLAP_PARAM_IS_MODULATABLE, "modulatable"},
        {CLAP_PARAM_REQUIRES_PROCESS, "requires-process"},
        {CLAP_PARAM_IS_ENUM, "enum"},
    };
    std::string out;
    for (const Name& name : names) {
        if ((flags & name.bit) == 0) continue;
        if (!out.empty()) out += ' ';
        out += name.name;
    }
    return out;
}

std::string text_of(const korvel_host::Instance& instance, clap_id id, double value) {
    auto text = instance.value_text(id, value);
    // The text is quoted so that empty or spaced texts stay visible; a parameter with no text
    // prints "(no text)".
    return text ? "\"" + *text + "\"" : "(no text)";
}

void print_descriptor(const clap_plugin_descriptor_t& d) {
    std::printf("plug-in\n");
    std::printf("  id            %s\n", text_or_none(d.id));
    std::printf("  name          %s\n", text_or_none(d.name));
    std::printf("  vendor        %s\n", text_or_none(d.vendor));
    std::printf("  url           %s\n", text_or_none(d.url));
    std::printf("  manual url    %s\n", text_or_none(d.manual_url));
    std::printf("  support url   %s\n", text_or_none(d.support_url));
    std::printf("  version       %s\n", text_or_none(d.version));
    std::printf("  description   %s\n", text_or_none(d.description));
    std::printf("  features      %s\n", features_of(d).c_str());
    std::printf("  clap version  %u.%u.%u\n", d.clap_version.major, d.clap_version.minor,
                d.clap_version.revision);
}

void print_ports(const korvel_host::Instance& instance, bool is_input) {
    for (const clap_audio_port_info_t& port : instance.ports(is_input)) {
        // A port is marked in place whenever in_place_pair holds any valid id, whichever port that
        // is.
        std::printf("    %-6s id %u \"%s\": %u channel%s, type %s%s%s%s\n",
                    is_input ? "input" : "output", port.id, port.name, port.channel_count,
                    port.channel_count == 1 ? "" : "s", text_or_none(port.port_type),
                    (port.flags & CLAP_AUDIO_PORT_IS_MAIN) ? ", main" : "",
                    port.in_place_pair != CLAP_INVALID_ID ? ", in place" : "",
                    (port.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) ? ", 64-bit" : "");
    }
}

void print_configurations(korvel_host::Instance& instance) {
    const auto configs = instance.configs();
    // With no configurations the header reads (0), and the ports are still listed after it.
    std::printf("audio configurations (%zu)\n", configs.size());
    for (const clap_audio_ports_config_t& config : configs) {
        std::printf("  id %u \"%s\": %u input port%s, %u output port%s", config.id, config.name,
                    config.input_port_count, config.input_port_count == 1 ? "" : "s",
                    config.output_port_count, config.output_port_count == 1 ? "" : "s");
        if (config.has_main_input) {
            std::printf(", main in %u (%s)", config.main_input_channel_count,
                        text_or_none(config.main_input_port_type));
        }
        if (config.has_main_output) {
            std::printf(", main out %u (%s)", config.main_output_channel_count,
                        text_or_none(config.main_output_port_type));
        }
        std::printf("\n");
    }
    std::printf("audio ports\n");
    print_ports(instance, true);
    print_ports(instance, false);
}

void print_parameters(const korvel_host::Instance& instance) {
    const auto infos = instance.param_infos();
    std::printf("parameters (%zu)\n", infos.size());
    int index = 0;
    for (const clap_param_info_t& info : infos) {
        // An empty module name prints as "-".
        const std::string module = info.module[0] != '\0' ? std::string(info.module) : "-";
        // The index counts from 1, in the order the plug-in lists its parameters.
        std::printf("  %2d  id %-10u  %-16s  module %-8s  range %g .. %g  default %g\n", ++index,
                    info.id, info.name, module.c_str(), info.min_value, info.max_value,
                    info.default_value);
        // The texts at the default, the minimum and the maximum show how the plug-in writes values
        // across its range.
        std::printf("      default text %s  texts %s .. %s  flags %s\n",
                    text_of(instance, info.id, info.default_value).c_str(),
                    text_of(instance, info.id, info.min_value).c_str(),
                    text_of(instance, info.id, info.max_value).c_str(),
                    flags_of(info.flags).c_str());
    }
}

void print_latency(korvel_host::Instance& instance) {
    constexpr double RATE = 48000;
    // Activated with blocks of 1 to 4096 frames only to read the latency. A refusal is printed as
    // a line and the command still exits 0.
    if (!instance.activate(RATE, 1, 4096)) {
        std::printf("activation at %g Hz refused\n", RATE);
        return;
    }
    std::printf("latency at %g Hz  %u samples\n", RATE, instance.latency());
    instance.deactivate();
}

}  // namespace

int info_command(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: korvel-host info PLUGIN\n");
        return 2;
    }
    Session session;
    // argv[0] is the plug-in path, since run_program passes only the arguments after the
    // subcommand.
    if (!open_session(argv[0], session)) return 1;
    // open_session has already refused a null first descriptor, so it is non-null here.
    const clap_plugin_descriptor_t* descriptor = session.library->descriptor(0);
    print_descriptor(*descriptor);
    print_configurations(*session.instance);
    print_parameters(*session.instance);
    print_latency(*session.instance);
    return 0;
}
