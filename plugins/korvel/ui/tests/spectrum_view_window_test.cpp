// Runs under Xvfb: the spectrum view, the Focus row and the DETECTION column in a real child
// window with a GL context, read back and probed; the frame is also saved as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "framework/editor_window_state.h"
#include "framework/gui/editor.h"
#include "framework/gui/resizable_window.h"
#include "korvel/ui/detection_column.h"
#include "korvel/ui/editor_layout.h"
#include "korvel/ui/editor_state.h"
#include "korvel/ui/focus_row.h"
#include "korvel/ui/spectrum_view.h"
#include "pixel_probe.h"
#include "png.h"
#include "ui/theme.h"

// Last: Xlib's macros clash with common names.
#include <X11/Xlib.h>
#include <poll.h>
#undef None

namespace korvel {
namespace {

struct Views {
    Settings working;
    EditorState state = EditorState::create();
    std::shared_ptr<fw::EditorWindowState> window;
    ImVec2 view_min{}, view_max{};
    ImVec2 graph_min{}, graph_max{};
};

// A spectrum with two rings standing above a falling outline, the cuts they cause, and a
// tone-guard protection band.
void fill_analysis(EditorState& s) {
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k) {
        const float oct = std::log2(display_bin_hz(k) / 1000.0f);
        const float outline = -38.0f - 4.0f * oct - (oct > 3.3f ? 60.0f * (oct - 3.3f) : 0.0f);
        const float ring1 = 14.0f * std::exp(-std::pow((oct + 0.32f) / 0.05f, 2.0f));
        const float ring2 = 11.0f * std::exp(-std::pow((oct - 1.68f) / 0.04f, 2.0f));
        s.baseline_db[k] = outline - 3.0f;
        s.spectrum_db[k] = outline + ring1 + ring2 + 2.0f * std::sin(static_cast<float>(k));
        s.smoothed_db[k] = outline + 0.8f * (ring1 + ring2);
        s.cut_db[k] = 0.6f * (ring1 + ring2);
        s.tone_protection[k] = (oct > -2.5f && oct < -1.5f) ? 1.0f : 0.0f;
    }
    s.input_peak = 0.3f;
    s.output_peak = 1.2f;
}

void contents(fw::gui::Ui& ui, Views& v) {
    ui.add_space(8.0f);
    ui.horizontal([&](fw::gui::Ui& body) {
        card(body,
             [&](fw::gui::Ui& inner) { detection_column(inner, 560.0f, v.working, v.state); });
        body.column(fw::gui::Column{840.0f}, [&](fw::gui::Ui& column) {
            v.view_min = column.cursor();
            const ImVec2 avail = column.available_size();
            v.view_max =
                ImVec2(v.view_min.x + avail.x, v.view_min.y + spectrum_view_height(avail.y));
            draw_spectrum(column, v.working, v.state);
            column.add_space(4.0f);
            column.horizontal([&](fw::gui::Ui& row) {
                draw_focus_editor(row, v.working.focus, v.state.selected_point);
            });
            column.add_space(8.0f);
            column.column(fw::gui::Column{300.0f}, [&](fw::gui::Ui& c) {
                c.horizontal([&](fw::gui::Ui& row) {
                    draw_cut_curve(row, v.working);
                    v.graph_min = ImGui::GetItemRectMin();
                    v.graph_max = ImGui::GetItemRectMax();
                });
            });
        });
    });
}

class Host {
  public:
    Host() : state_(std::make_shared<fw::EditorWindowState>(1180, 760)) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        parent_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1180, 760, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);
        Views initial;
        initial.window = state_;
        editor_ = std::make_unique<fw::gui::Editor<Views>>(
            state_, initial, [](fw::gui::Context& ctx, Views&) { ::ui::apply_theme(ctx); },
            [](fw::gui::Context& ctx, Views& v) {
                fw::gui::resizable_window(
                    ctx, "views", fw::WindowSize{1040, 700}, *v.window,
                    [&](fw::gui::Ui& ui, ImVec2, ImVec2) { contents(ui, v); });
            });
    }
    ~Host() {
        editor_.reset();
        if (display_ != nullptr) {
            XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool open() { return display_ != nullptr && editor_->window().open(parent_); }
    fw::gui::Editor<Views>& editor() { return *editor_; }
    // Timer ticks 15 ms apart, taking X input in between, as a host would deliver them.
    void pump(int ticks) {
        fw::gui::EditorWindow& w = editor_->window();
        for (int t = 0; t < ticks; ++t) {
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(15);
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      due - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) break;
                pollfd fd{w.fd(), POLLIN, 0};
                if (fd.fd >= 0 && poll(&fd, 1, static_cast<int>(left)) > 0) w.on_fd();
            }
            w.on_timer();
        }
    }

  private:
    Display* display_ = nullptr;
    Window parent_ = 0;
    std::shared_ptr<fw::EditorWindowState> state_;
    std::unique_ptr<fw::gui::Editor<Views>> editor_;
};

using fw::gui::testing::near_colour;
using fw::gui::testing::pixel;
using fw::gui::testing::Rgb;

TEST(SpectrumViewWindow, DrawsCurvesPointsHandlesAndTheCutGraph) {
    Host host;
    ASSERT_TRUE(host.open());
    host.editor().write([](Views& v) {
        fill_analysis(v.state);
        v.working.low = 100.0f;
        v.working.high = 12000.0f;
        v.working.tone_guard = 50.0f;
        v.working.focus[0] = {500.0f, 0.6f, 9.0f, true};
        v.working.focus[1] = {5000.0f, 0.5f, -6.0f, true};
        v.state.selected_point = 1;
    });
    host.pump(6);
    const fw::gui::Image img = host.editor().window().capture_frame();
    ASSERT_EQ(img.width, 1180u);
    if (const char* path = std::getenv("KORVEL_VIEWS_PNG")) {
        EXPECT_TRUE(::ui::gallery::write_png(path, img.width, img.height, img.rgba));
    }
    const Views v = host.editor().read([](const Views& s) { return s; });
    const PlotArea plot = plot_area(v.view_min, v.view_max);

    // The view's own fill in its bottom margin, and the same darkened above 12 kHz.
    EXPECT_TRUE(near_colour(img, {v.view_min.x + 25.0f, v.view_max.y - 3.0f}, {9, 10, 11}, 1));
    EXPECT_TRUE(
        near_colour(img, {frequency_to_x(15000.0f, plot), level_to_y(-40.0f, plot)}, {5, 5, 6}, 1));
    // The cut line through the 3.2 kHz ring's cut.
    std::size_t ring = 0;
    for (std::size_t k = 0; k < DISPLAY_BINS; ++k)
        if (v.state.cut_db[k] > v.state.cut_db[ring] && display_bin_hz(k) > 2000.0f) ring = k;
    EXPECT_TRUE(near_colour(
        img, {frequency_to_x(display_bin_hz(ring), plot), cut_to_y(v.state.cut_db[ring], plot)},
        {255, 1, 96}, 40, 1));
    // The selected Focus point's disc and the Low handle's body.
    EXPECT_TRUE(near_colour(img, {frequency_to_x(5000.0f, plot), focus_to_y(-6.0f, plot)},
                            {126, 167, 216}, 2));
    EXPECT_TRUE(near_colour(img, {frequency_to_x(100.0f, plot) + 3.0f, plot.mid() + 10.0f},
                            {46, 49, 55}, 1));
    // The output bar past full scale in the accent, over its track.
    EXPECT_TRUE(near_colour(img, {v.view_max.x - 7.0f, plot.bottom - 10.0f}, {198, 8, 80}, 3));
    // The protection strip is blue where the tone guard protects and absent elsewhere.
    const Rgb strip = pixel(img, frequency_to_x(250.0f, plot), plot.top + 4.0f);
    const Rgb bare = pixel(img, frequency_to_x(7000.0f, plot), plot.top + 4.0f);
    EXPECT_GT(strip.b - strip.r, 60);
    EXPECT_LT(bare.b - bare.r, 10);

    // The cut graph at the defaults: flat on 6 dB from 7 dB of bump height on, empty below.
    const ImVec2 g0(v.graph_min.x + 6.0f, v.graph_min.y + 6.0f);
    const ImVec2 g1(v.graph_max.x - 6.0f, v.graph_max.y - 6.0f);
    EXPECT_TRUE(near_colour(
        img, {g0.x + (g1.x - g0.x) * 14.0f / 18.0f, g0.y + (g1.y - g0.y) * 6.0f / 20.0f},
        {255, 1, 96}, 60, 1));
    EXPECT_TRUE(near_colour(img, {g0.x + 3.0f, g1.y - 2.0f}, {9, 10, 11}, 1));
}

TEST(SpectrumViewWindow, TheFocusCurveStaysInsideThePlot) {
    Host host;
    ASSERT_TRUE(host.open());
    // Four points at +18 dB on one frequency sum to 72 dB, far above the plot's top.
    host.editor().write([](Views& v) {
        fill_analysis(v.state);
        for (Focus& f : v.working.focus) f = {1000.0f, 0.5f, 18.0f, true};
    });
    host.pump(6);
    const fw::gui::Image img = host.editor().window().capture_frame();
    const Views v = host.editor().read([](const Views& s) { return s; });
    const PlotArea plot = plot_area(v.view_min, v.view_max);
    // Far from the points the curve lies on the mid line; above the plot nothing is blue.
    EXPECT_TRUE(near_colour(img, {plot.left + 20.0f, plot.mid()}, {126, 167, 216}, 50, 1));
    int blue = 0;
    for (float y = 0.0f; y < plot.top - 2.0f; y += 1.0f)
        for (float x = plot.left + 40.0f; x < plot.right - 40.0f; x += 1.0f)
            if (near_colour(img, {x, y}, {126, 167, 216}, 40)) ++blue;
    EXPECT_EQ(blue, 0);
}

}  // namespace
}  // namespace korvel
