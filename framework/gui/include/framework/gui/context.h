#pragma once

#include <imgui.h>

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/gui/color.h"

namespace fw::gui {

inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";

// One font face. A source without data is the toolkit's own built-in font.
struct FontSource {
    std::string key;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int face_index = 0;
};

// A family is a list of source keys, first choice first; later keys fill in the glyphs the
// earlier ones lack. Every family is rasterised at each of its sizes.
struct FontFamily {
    std::string name;
    std::vector<std::string> keys;
    std::vector<float> sizes;
};

struct FontSet {
    std::vector<FontSource> sources;
    std::vector<FontFamily> families;
    // Zero-terminated pairs of first and last code points, used for every face.
    std::vector<ImWchar> glyph_ranges;
    float body_size = 13.0f;

    // The toolkit's defaults: its built-in font in a proportional and a monospace family.
    static FontSet defaults();
    FontFamily* family(std::string_view name);
};

struct FontId {
    float size = 13.0f;
    std::string_view family = kProportional;
};

// Input gathered between frames, in points. Pointer buttons, keys, typed characters and
// modifier changes wait in order and reach the toolkit over as many frames as it needs to see
// each change: a button or key changes state at most once a frame, so a press released before
// the next frame still shows as down for one frame, and a character or modifier change that
// follows a key press waits for the next frame. A frame that takes a button event shows the
// pointer where that event happened; Shift held at any moment of a frame's key events counts.
class InputQueue {
  public:
    static constexpr int kButtons = 5;  // primary, secondary, middle, back, forward
    static constexpr std::size_t kMaxQueued = 4096;

    void pointer_moved(ImVec2 pos) { pointer_ = pos; }
    void pointer_left() { pointer_.reset(); }
    // `time_ms` is the event's time on the platform's millisecond clock, which may wrap.
    // Presses that carry one are counted into double clicks by their own times and positions,
    // however late the frames deliver them; presses without one by the frames' times.
    void button(int index, bool down, std::optional<std::uint32_t> time_ms = std::nullopt);
    void wheel(float dx, float dy) {
        wheel_x_ += dx;
        wheel_y_ += dy;
    }
    void key(int index, bool down);
    void modifiers(bool shift, bool ctrl, bool alt, bool super);
    void character(unsigned int c);
    // UTF-8 text typed with one key; control characters are left out.
    void text(std::string_view utf8);
    void focus(bool focused) { focus_ = focused; }

    // Moves the gathered state into the toolkit's input record for the coming frame, whose
    // toolkit time is `frame_time`.
    void apply(ImGuiIO& io, double frame_time);
    bool focused() const { return focused_; }
    bool has_queued_keys() const { return !events_.empty(); }

  private:
    struct Modifiers {
        bool shift = false, ctrl = false, alt = false, super = false;
        bool operator==(const Modifiers&) const = default;
    };
    struct KeyEvent {
        enum class Kind : std::uint8_t { kKey, kCharacter, kModifiers } kind;
        bool down = false;
        int key = 0;
        unsigned int character = 0;
        Modifiers modifiers;
    };
    void push(const KeyEvent& e);

    struct ButtonEvent {
        int button = 0;
        bool down = false;
        std::optional<ImVec2> pos;
        std::optional<std::uint32_t> time_ms;
    };
    struct Press {
        std::optional<ImVec2> pos;
        std::optional<std::uint32_t> time_ms;
        int count = 0;
    };
    void apply_buttons(ImGuiIO& io, double frame_time);

    std::optional<ImVec2> pointer_;
    std::deque<ButtonEvent> button_events_;
    // The buttons as the toolkit has been given them, and each one's last press.
    std::array<bool, kButtons> down_{};
    std::array<Press, kButtons> last_press_{};
    std::array<bool, 512> keys_down_{};
    float wheel_x_ = 0.0f;
    float wheel_y_ = 0.0f;
    std::deque<KeyEvent> events_;
    // The modifiers of the last queued change and those the toolkit has been given.
    Modifiers queued_modifiers_;
    Modifiers modifiers_;
    std::optional<bool> focus_;
    bool focused_ = true;
};

// How a widget looks in one interaction state.
struct WidgetLook {
    Color32 fill;
    Color32 outline;
    float outline_width = 1.0f;
    Color32 text;
    float rounding = 3.0f;
    // How far the frame grows beyond the allocated rectangle.
    float expansion = 0.0f;
};

// The looks of the adapter's own widgets, by state, and the text cursor.
struct WidgetVisuals {
    WidgetLook inactive{Color32::rgb(60, 60, 60), Color32::rgb(60, 60, 60), 0.0f,
                        Color32::rgb(180, 180, 180)};
    WidgetLook hovered{Color32::rgb(70, 70, 70),
                       Color32::rgb(150, 150, 150),
                       1.0f,
                       Color32::rgb(240, 240, 240),
                       3.0f,
                       1.0f};
    WidgetLook active{Color32::rgb(55, 55, 55),
                      Color32::rgb(255, 255, 255),
                      1.0f,
                      Color32::rgb(255, 255, 255),
                      3.0f,
                      1.0f};
    Color32 text_cursor = Color32::rgb(192, 222, 255);
    float text_cursor_width = 2.0f;
    Color32 editing_fill = Color32::rgb(10, 10, 10);
};

// Keys the widgets ask for, as indices into the toolkit's key state.
enum Key : int {
    kKeyTab = 1,
    kKeyLeft,
    kKeyRight,
    kKeyUp,
    kKeyDown,
    kKeyPageUp,
    kKeyPageDown,
    kKeyHome,
    kKeyEnd,
    kKeyInsert,
    kKeyDelete,
    kKeyBackspace,
    kKeySpace,
    kKeyEnter,
    kKeyEscape,
    kKeyKeypadEnter,
    kKeyA,
    kKeyC,
    kKeyV,
    kKeyX,
    kKeyY,
    kKeyZ,
};

// One toolkit context with what the widgets need beyond it: fonts by family and size, the
// keyboard focus, a per-context memory and the display scale. Every entry makes it current,
// so several contexts can live in one process.
class Context {
  public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    ImGuiContext* imgui() const { return imgui_; }
    WidgetVisuals& visuals() { return visuals_; }
    const WidgetVisuals& visuals() const { return visuals_; }
    void make_current() const { ImGui::SetCurrentContext(imgui_); }

    // Pixels per point; fonts are rasterised for it at the next `set_fonts`.
    float pixels_per_point() const { return pixels_per_point_; }
    void set_pixels_per_point(float p);

    // Replaces every font; only between frames.
    void set_fonts(const FontSet& set);
    const FontSet& fonts() const { return font_set_; }
    // Counts font rebuilds, so a painter knows when to upload the atlas again.
    std::uint64_t fonts_generation() const { return fonts_generation_; }
    // The baked font nearest to the size in the family (the default family when unknown).
    ImFont* font(FontId id) const;

    InputQueue& input() { return input_; }

    // One frame: `begin_frame` applies the queued input, then widgets run, then `end_frame`.
    void begin_frame(ImVec2 display_size, float delta_seconds);
    void end_frame();
    bool in_frame() const { return in_frame_; }

    void request_focus(ImGuiID id);
    bool has_focus(ImGuiID id) const { return window_focused() && focused_ == id && id != 0; }
    ImGuiID focused_id() const { return focused_; }
    void surrender_focus(ImGuiID id) {
        if (focused_ == id) focused_ = 0;
    }
    // A widget Tab and Shift+Tab visit. At the end of a frame with Tab pressed the focus moves
    // to the next (or previous) of that frame's stops in reading order: rows top to bottom,
    // left to right within a row; without a focused widget it goes on from the last one.
    void add_focus_stop(ImGuiID id, ImVec2 min, ImVec2 max);
    bool window_focused() const { return input_.focused(); }
    // Widgets tell which item took this frame's press; a press elsewhere ends the focus.
    void note_press(ImGuiID id) { pressed_id_ = id; }
    // The position of the next automatic widget identity under an identity-stack seed.
    int next_auto_index(ImGuiID seed) { return auto_ids_[seed]++; }

    template <class T>
    std::optional<T> memory_get(std::uint64_t key) const {
        const auto it = memory_.find(key);
        if (it == memory_.end()) return std::nullopt;
        if (const T* v = std::any_cast<T>(&it->second)) return *v;
        return std::nullopt;
    }
    template <class T>
    void memory_insert(std::uint64_t key, T value) {
        memory_[key] = std::move(value);
    }

    // A redraw wanted this many seconds from now. The window redraws on every timer tick, so
    // the request only matters when nothing else would draw.
    void request_repaint_after(double seconds);
    std::optional<double> repaint_due() const { return repaint_due_; }
    double time() const { return time_; }

  private:
    void release_font_data();

    ImGuiContext* imgui_ = nullptr;
    float pixels_per_point_ = 1.0f;
    FontSet font_set_;
    WidgetVisuals visuals_;
    std::vector<std::pair<std::string, std::vector<ImFont*>>> baked_;
    std::uint64_t fonts_generation_ = 0;
    InputQueue input_;
    bool in_frame_ = false;
    struct FocusStop {
        ImGuiID id;
        ImVec2 min, max;
    };
    void move_focus(bool backwards);

    ImGuiID focused_ = 0;
    ImGuiID last_focused_ = 0;
    std::vector<FocusStop> focus_stops_;
    bool focus_requested_ = false;
    ImGuiID pressed_id_ = 0;
    std::unordered_map<ImGuiID, int> auto_ids_;
    std::unordered_map<std::uint64_t, std::any> memory_;
    std::optional<double> repaint_due_;
    double time_ = 0.0;
};

}  // namespace fw::gui
