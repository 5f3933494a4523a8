#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/gui/context.h"
#include "framework/gui/ui.h"

namespace fw::gui::testing {

// Runs one frame of a window covering the display, without any painter behind it.
inline void run_frame(Context& ctx, const std::function<void(Ui&)>& body, float dt = 0.015f) {
    ctx.begin_frame(ImVec2(800.0f, 600.0f), dt);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(800.0f, 600.0f));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    Ui ui(ctx);
    body(ui);
    ImGui::End();
    ctx.end_frame();
}

// A primary-button click: pressed and released at times in milliseconds from the start of a
// timeline, with the pointer at an offset from the place clicked.
struct TimedClick {
    int press_ms = 0;
    int release_ms = 0;
    ImVec2 offset{0.0f, 0.0f};
};

// Frame times from `first_ms` on, `spacing_ms` apart, through `last_ms`.
inline std::vector<int> frames_every(int spacing_ms, int first_ms, int last_ms) {
    std::vector<int> times;
    for (int t = first_ms; t <= last_ms; t += spacing_ms) times.push_back(t);
    return times;
}

// Runs a frame at each of the times (milliseconds from the start), each one's delta time the
// gap since the one before, and queues ahead of it the button events that have happened by
// then, each stamped with its own time on a millisecond clock that reads `clock_start` at the
// start of the timeline. Before each event the pointer moves to `at` plus the click's offset.
inline void play_clicks(Context& ctx, ImVec2 at, const std::vector<TimedClick>& clicks,
                        const std::vector<int>& frames_ms, const std::function<void(Ui&)>& body,
                        std::uint32_t clock_start = 5000) {
    struct Event {
        int time_ms;
        bool down;
        ImVec2 pos;
    };
    std::vector<Event> events;
    for (const TimedClick& c : clicks) {
        const ImVec2 pos(at.x + c.offset.x, at.y + c.offset.y);
        events.push_back({c.press_ms, true, pos});
        events.push_back({c.release_ms, false, pos});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.time_ms < b.time_ms; });
    std::size_t next = 0;
    int previous_ms = 0;
    for (const int frame_ms : frames_ms) {
        for (; next < events.size() && events[next].time_ms <= frame_ms; ++next) {
            ctx.input().pointer_moved(events[next].pos);
            ctx.input().button(0, events[next].down,
                               clock_start + static_cast<std::uint32_t>(events[next].time_ms));
        }
        run_frame(ctx, body, static_cast<float>(frame_ms - previous_ms) / 1000.0f);
        previous_ms = frame_ms;
    }
}

}  // namespace fw::gui::testing
