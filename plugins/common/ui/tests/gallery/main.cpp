// Test scaffolding: opens the widget gallery in a window of its own and saves one frame as PNG.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "gallery.h"
#include "png.h"

int main(int argc, char** argv) {
    // argv[1] is the output path; an optional argv[2] is the scale.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    ui::gallery::Harness host(1180, 760);
    // The scale is set before open. atof gives 0 for text it cannot read.
    if (argc > 2) host.window().set_scale(std::atof(argv[2]));
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    if (const auto status = host.open(); !status) {
        std::fprintf(stderr, "%s\n", status.error);
        return 1;
    }
    const auto t1 = clock::now();
    // The context is told it has input focus before the first frame is drawn.
    host.window().context()->input().focus(true);
    // The first frame is drawn directly and timed on its own.
    host.window().on_timer();
    const auto t2 = clock::now();
    host.pump(9);
    const auto t3 = clock::now();
    constexpr int kTimed = 50;
    // These frames are drawn back to back without waiting, so the timing measures drawing cost
    // alone.
    for (int i = 0; i < kTimed; ++i) host.window().on_timer();
    const auto t4 = clock::now();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("open with theme %.1f ms, first frame %.1f ms, later frames %.2f ms each\n",
                ms(t1 - t0), ms(t2 - t1), ms(t4 - t3) / kTimed);
    // The frame is captured before close. An empty capture counts as a failure below.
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
