// Test scaffolding: opens the widget gallery in a window of its own and saves one frame as PNG.
#include <cstdio>

#include "gallery.h"
#include "png.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    ui::gallery::Harness host(1180, 760);
    if (argc > 2) host.window().set_scale(std::atof(argv[2]));
    if (const auto status = host.open(); !status) {
        std::fprintf(stderr, "%s\n", status.error);
        return 1;
    }
    host.window().context()->input().focus(true);
    host.pump(10);
    const fw::gui::Image image = host.window().capture_frame();
    host.window().close();
    if (image.rgba.empty() ||
        !ui::gallery::write_png(argv[1], image.width, image.height, image.rgba)) {
        std::fprintf(stderr, "Cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %ux%u\n", argv[1], image.width, image.height);
    return 0;
}
