#include "framework/gui/editor_window.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif

namespace fw::gui {

namespace {

// Under AddressSanitizer only: the GL driver keeps buffers in its own globals, and once the
// last display closes and it is unloaded, LeakSanitizer reports them as leaks of ours. Marking
// the loaded driver as never to be unloaded keeps them visible.
void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

// X errors arrive through one process-wide handler; while a window is being made, failures
// are caught here instead of ending the host.
int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

class XErrorTrap {
  public:
    explicit XErrorTrap(Display* d) : display_(d) {
        XSync(display_, False);
        g_x_errors = 0;
        previous_ = XSetErrorHandler(count_x_error);
    }
    ~XErrorTrap() { XSetErrorHandler(previous_); }
    bool failed() {
        XSync(display_, False);
        return g_x_errors != 0;
    }

  private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | EnterWindowMask |
                            LeaveWindowMask | StructureNotifyMask;

int key_index(KeySym sym) {
    switch (sym) {
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return kKeyTab;
        case XK_Left:
        case XK_KP_Left:
            return kKeyLeft;
        case XK_Right:
        case XK_KP_Right:
            return kKeyRight;
        case XK_Up:
        case XK_KP_Up:
            return kKeyUp;
        case XK_Down:
        case XK_KP_Down:
            return kKeyDown;
        case XK_Page_Up:
            return kKeyPageUp;
        case XK_Page_Down:
            return kKeyPageDown;
        case XK_Home:
            return kKeyHome;
        case XK_End:
            return kKeyEnd;
        case XK_Insert:
            return kKeyInsert;
        case XK_Delete:
            return kKeyDelete;
        case XK_BackSpace:
            return kKeyBackspace;
        case XK_space:
            return kKeySpace;
        case XK_Return:
            return kKeyEnter;
        case XK_Escape:
            return kKeyEscape;
        case XK_KP_Enter:
            return kKeyKeypadEnter;
        case XK_a:
        case XK_A:
            return kKeyA;
        case XK_c:
        case XK_C:
            return kKeyC;
        case XK_v:
        case XK_V:
            return kKeyV;
        case XK_x:
        case XK_X:
            return kKeyX;
        case XK_y:
        case XK_Y:
            return kKeyY;
        case XK_z:
        case XK_Z:
            return kKeyZ;
        default:
            return 0;
    }
}

// The character of a keysym, for text typed without an input method: Latin-1 keysyms are
// their code points and Unicode keysyms carry theirs.
unsigned int keysym_character(KeySym sym) {
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return static_cast<unsigned int>(sym);
    if ((sym & 0xFF000000ul) == 0x01000000ul) return static_cast<unsigned int>(sym & 0x00FFFFFFul);
    return 0;
}

std::uint32_t scaled(std::uint32_t points, double scale) {
    const double px = std::round(static_cast<double>(points) * scale);
    if (!(px >= 1.0)) return 1;
    return px >= 65535.0 ? 65535u : static_cast<std::uint32_t>(px);
}

}  // namespace

struct EditorWindow::Native {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext gl = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool shift_key = false;
    // The input method turns key presses into text; without one a key gives its keysym's
    // character.
    XIM im = nullptr;
    XIC ic = nullptr;

    void make_current() const { glXMakeCurrent(display, window, gl); }
    void open_input_method(long event_mask);
    void close_input_method();
    std::string typed_text(XKeyEvent& key) const;
};

void EditorWindow::Native::open_input_method(long event_mask) {
    // The user's input method when the environment names one, else Xlib's own, which still
    // composes and maps every keysym to its character.
    if (XSetLocaleModifiers("") != nullptr) im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (im == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (im == nullptr) return;
    ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                   XNFocusWindow, window, nullptr);
    if (ic == nullptr) {
        XCloseIM(im);
        im = nullptr;
        return;
    }
    unsigned long filtered = 0;
    if (XGetICValues(ic, XNFilterEvents, &filtered, nullptr) == nullptr && filtered != 0)
        XSelectInput(display, window, event_mask | static_cast<long>(filtered));
}

void EditorWindow::Native::close_input_method() {
    if (ic != nullptr) XDestroyIC(ic);
    if (im != nullptr) XCloseIM(im);
    ic = nullptr;
    im = nullptr;
}

std::string EditorWindow::Native::typed_text(XKeyEvent& key) const {
    char text[64];
    KeySym sym = NoSymbol;
    if (ic != nullptr) {
        Status status = 0;
        const int len = Xutf8LookupString(ic, &key, text, sizeof text, &sym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && len > 0)
            return std::string(text, static_cast<std::size_t>(len));
        return {};
    }
    // Xlib gives Latin-1 text for the keysyms it knows; a Unicode keysym gives none.
    const int len = XLookupString(&key, text, sizeof text, &sym, nullptr);
    const unsigned int c = len == 1 ? static_cast<unsigned char>(text[0]) : keysym_character(sym);
    if (c == 0) return {};
    char utf8[5];
    return ImTextCharToUtf8(utf8, c);
}

EditorWindow::EditorWindow(std::shared_ptr<EditorWindowState> state, Callback build,
                           Callback update, Callback closing)
    : state_(std::move(state)),
      build_(std::move(build)),
      update_(std::move(update)),
      closing_(std::move(closing)) {}

EditorWindow::~EditorWindow() {
    close();
}

OpenResult EditorWindow::open(unsigned long parent) {
    if (native_) return {"The editor window is already open"};
    auto n = std::make_unique<Native>();
    n->display = XOpenDisplay(nullptr);
    if (n->display == nullptr) return {"Cannot connect to the X server"};
    Display* d = n->display;
    const auto fail = [&](const char* text) {
        n->close_input_method();
        if (n->gl != nullptr) glXDestroyContext(d, n->gl);
        if (n->window != 0) XDestroyWindow(d, n->window);
        if (n->colormap != 0) XFreeColormap(d, n->colormap);
        XCloseDisplay(d);
        return OpenResult{text};
    };

    int major = 0, minor = 0;
    if (!glXQueryVersion(d, &major, &minor) || major < 1 || (major == 1 && minor < 3))
        return fail("GLX 1.3 or newer is needed");
    const int screen = DefaultScreen(d);
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              GLX_STENCIL_SIZE,
                              8,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB,
                              True,
                              GLX_SAMPLE_BUFFERS,
                              0,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(d, screen, attributes, &count);
    GLXFBConfig config = nullptr;
    XVisualInfo* visual = nullptr;
    for (int i = 0; i < count && visual == nullptr; ++i) {
        int samples = 0;
        glXGetFBConfigAttrib(d, configs[i], GLX_SAMPLES, &samples);
        if (samples != 0) continue;
        XVisualInfo* vi = glXGetVisualFromFBConfig(d, configs[i]);
        if (vi == nullptr) continue;
        // A 24-bit visual keeps the window opaque under a compositor.
        if (vi->depth == 24 || i + 1 == count) {
            config = configs[i];
            visual = vi;
        } else {
            XFree(vi);
        }
    }
    if (configs != nullptr) XFree(configs);
    if (visual == nullptr) return fail("No OpenGL pixel format with RGBA8, depth 24, stencil 8");

    const double scale = scale_;
    const WindowSize points = state_->size();
    n->width = scaled(points.width, scale);
    n->height = scaled(points.height, scale);
    {
        XErrorTrap trap(d);
        n->colormap = XCreateColormap(d, parent, visual->visual, AllocNone);
        XSetWindowAttributes swa{};
        swa.colormap = n->colormap;
        swa.border_pixel = 0;
        swa.event_mask = kEventMask;
        n->window =
            XCreateWindow(d, parent, 0, 0, n->width, n->height, 0, visual->depth, InputOutput,
                          visual->visual, CWColormap | CWBorderPixel | CWEventMask, &swa);
        XFree(visual);
        if (trap.failed()) {
            n->window = 0;
            n->colormap = 0;
            return fail("The host window cannot hold the editor window");
        }
    }

    using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto create = reinterpret_cast<CreateContext>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create == nullptr) return fail("OpenGL 3.2 core contexts are not available");
    const int context_attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                      3,
                                      GLX_CONTEXT_MINOR_VERSION_ARB,
                                      2,
                                      GLX_CONTEXT_PROFILE_MASK_ARB,
                                      GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                      GLX_CONTEXT_FLAGS_ARB,
                                      GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                      None};
    {
        XErrorTrap trap(d);
        n->gl = create(d, config, nullptr, True, context_attributes);
        if (trap.failed() || n->gl == nullptr) {
            n->gl = nullptr;
            return fail("Cannot create an OpenGL 3.2 core context");
        }
    }
    n->open_input_method(kEventMask);
    XMapWindow(d, n->window);
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    if (!glXMakeCurrent(d, n->window, n->gl)) return fail("Cannot use the OpenGL context");

    const char* extensions = glXQueryExtensionsString(d, screen);
    if (extensions != nullptr && std::strstr(extensions, "GLX_EXT_swap_control") != nullptr) {
        using SwapInterval = void (*)(Display*, GLXDrawable, int);
        if (auto f = reinterpret_cast<SwapInterval>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
            f(d, n->window, 1);
    } else if (extensions != nullptr &&
               std::strstr(extensions, "GLX_MESA_swap_control") != nullptr) {
        using SwapInterval = int (*)(unsigned);
        if (auto f = reinterpret_cast<SwapInterval>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA"))))
            f(1);
    }
    // Colours are sRGB values blended as they are; no conversion on write.
    glDisable(GL_FRAMEBUFFER_SRGB);
    keep_gl_driver_loaded();

    native_ = std::move(n);
    visible_ = true;
    context_ = std::make_unique<Context>();
    context_->set_pixels_per_point(static_cast<float>(scale));
    context_->set_fonts(context_->fonts());
    context_->make_current();
    // The host window usually holds the keyboard until the editor is clicked.
    context_->input().focus(false);
    ImGui_ImplOpenGL3_Init("#version 150");
    uploaded_fonts_ = 0;
    state_->set_open(true);
    if (build_) build_(*context_);
    last_frame_ = std::chrono::steady_clock::now();
    XFlush(native_->display);
    return {};
}

void EditorWindow::close() {
    if (!native_) return;
    Native& n = *native_;
    n.make_current();
    context_->make_current();
    if (closing_) closing_(*context_);
    ImGui_ImplOpenGL3_Shutdown();
    context_.reset();
    glXMakeCurrent(n.display, None, nullptr);
    glXDestroyContext(n.display, n.gl);
    n.close_input_method();
    XDestroyWindow(n.display, n.window);
    XFreeColormap(n.display, n.colormap);
    XCloseDisplay(n.display);
    native_.reset();
    state_->set_open(false);
}

void EditorWindow::set_visible(bool visible) {
    if (!native_ || visible == visible_) return;
    visible_ = visible;
    if (visible)
        XMapWindow(native_->display, native_->window);
    else
        XUnmapWindow(native_->display, native_->window);
    XFlush(native_->display);
}

int EditorWindow::fd() const {
    return native_ ? ConnectionNumber(native_->display) : -1;
}

unsigned long EditorWindow::native_window() const {
    return native_ ? native_->window : 0;
}

WindowSize EditorWindow::pixel_size() const {
    const WindowSize p = state_->size();
    return {scaled(p.width, scale_), scaled(p.height, scale_)};
}

void EditorWindow::set_scale(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    scale_ = scale;
    if (!native_) return;
    context_->set_pixels_per_point(static_cast<float>(scale));
    context_->set_fonts(context_->fonts());
    set_size(state_->size());
}

void EditorWindow::set_size(WindowSize points) {
    state_->set_size(points);
    if (!native_) return;
    const WindowSize px = pixel_size();
    native_->width = px.width;
    native_->height = px.height;
    XResizeWindow(native_->display, native_->window, px.width, px.height);
    XFlush(native_->display);
}

void EditorWindow::on_fd() {
    if (!native_) return;
    Display* d = native_->display;
    while (native_ && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // The input method takes the key events it composes from.
        if (XFilterEvent(&event, None)) continue;
        handle_event(&event);
    }
}

void EditorWindow::handle_event(void* raw) {
    XEvent& e = *static_cast<XEvent*>(raw);
    InputQueue& in = context_->input();
    const float ppp = context_->pixels_per_point();
    const auto at = [&](int x, int y) {
        in.pointer_moved(ImVec2(static_cast<float>(x) / ppp, static_cast<float>(y) / ppp));
    };
    const auto mods = [&](unsigned state) {
        in.modifiers((state & ShiftMask) != 0 || native_->shift_key, (state & ControlMask) != 0,
                     (state & Mod1Mask) != 0, (state & Mod4Mask) != 0);
    };
    switch (e.type) {
        case MotionNotify:
            at(e.xmotion.x, e.xmotion.y);
            mods(e.xmotion.state);
            break;
        case ButtonPress:
        case ButtonRelease: {
            const bool down = e.type == ButtonPress;
            at(e.xbutton.x, e.xbutton.y);
            mods(e.xbutton.state);
            // The server's clock counts milliseconds in 32 bits; events sent by other clients
            // may carry no time (CurrentTime).
            std::optional<std::uint32_t> time;
            if (e.xbutton.time != CurrentTime) time = static_cast<std::uint32_t>(e.xbutton.time);
            switch (e.xbutton.button) {
                case Button1:
                    in.button(0, down, time);
                    break;
                case Button3:
                    in.button(1, down, time);
                    break;
                case Button2:
                    in.button(2, down, time);
                    break;
                case Button4:
                    if (down) in.wheel(0.0f, 1.0f);
                    break;
                case Button5:
                    if (down) in.wheel(0.0f, -1.0f);
                    break;
                case 6:
                    if (down) in.wheel(1.0f, 0.0f);
                    break;
                case 7:
                    if (down) in.wheel(-1.0f, 0.0f);
                    break;
                case 8:
                    in.button(3, down, time);
                    break;
                case 9:
                    in.button(4, down, time);
                    break;
                default:
                    break;
            }
            if (down && e.xbutton.button <= Button3) {
                // Asking for the keyboard fails with an error unless the window is viewable,
                // and the host's error handler may end the process.
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(native_->display, native_->window, &attrs) &&
                    attrs.map_state == IsViewable)
                    XSetInputFocus(native_->display, native_->window, RevertToParent, CurrentTime);
                in.focus(true);
            }
            break;
        }
        case KeyPress:
        case KeyRelease: {
            const bool down = e.type == KeyPress;
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            const bool shift_key = sym == XK_Shift_L || sym == XK_Shift_R;
            if (shift_key) native_->shift_key = down;
            // The state is the one before the event: a released Shift is no longer held.
            mods(shift_key && !down ? e.xkey.state & ~ShiftMask : e.xkey.state);
            if (const int k = key_index(sym)) in.key(k, down);
            if (down && (e.xkey.state & (ControlMask | Mod1Mask)) == 0)
                in.text(native_->typed_text(e.xkey));
            break;
        }
        case FocusIn:
            if (native_->ic != nullptr) XSetICFocus(native_->ic);
            in.focus(true);
            break;
        case FocusOut:
            if (native_->ic != nullptr) XUnsetICFocus(native_->ic);
            in.focus(false);
            break;
        case MappingNotify:
            // Keys remapped by another client (a layout switch) read by the new map.
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case LeaveNotify:
            if ((e.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) == 0)
                in.pointer_left();
            break;
        case EnterNotify:
            at(e.xcrossing.x, e.xcrossing.y);
            break;
        case ConfigureNotify:
            native_->width = static_cast<std::uint32_t>(e.xconfigure.width);
            native_->height = static_cast<std::uint32_t>(e.xconfigure.height);
            break;
        default:
            break;
    }
}

void EditorWindow::on_timer() {
    if (!native_) return;
    on_fd();
    if (!visible_) return;
    if (const auto requested = state_->take_requested_size()) {
        if (*requested != state_->size()) {
            const WindowSize px = {scaled(requested->width, scale_),
                                   scaled(requested->height, scale_)};
            if (!host_resize_ || host_resize_(px.width, px.height)) set_size(*requested);
        }
    }
    // The state's size is the window's: a loaded one is taken here, and the host sets none.
    const WindowSize px = pixel_size();
    if (px.width != native_->width || px.height != native_->height) set_size(state_->size());
    frame(nullptr);
}

Image EditorWindow::capture_frame() {
    Image image;
    if (native_) {
        on_fd();
        frame(&image);
    }
    return image;
}

void EditorWindow::frame(Image* capture) {
    Native& n = *native_;
    n.make_current();
    context_->make_current();
    // The first call makes the shaders and uploads the atlas; later font changes upload anew.
    ImGui_ImplOpenGL3_NewFrame();
    if (uploaded_fonts_ == 0) {
        uploaded_fonts_ = context_->fonts_generation();
    } else if (uploaded_fonts_ != context_->fonts_generation()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        uploaded_fonts_ = context_->fonts_generation();
    }

    const auto now = std::chrono::steady_clock::now();
    const float dt = std::chrono::duration<float>(now - last_frame_).count();
    last_frame_ = now;
    const float ppp = context_->pixels_per_point();
    context_->begin_frame(
        ImVec2(static_cast<float>(n.width) / ppp, static_cast<float>(n.height) / ppp), dt);
    if (update_) update_(*context_);
    context_->end_frame();

    glViewport(0, 0, static_cast<GLsizei>(n.width), static_cast<GLsizei>(n.height));
    glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    if (capture != nullptr) {
        capture->width = n.width;
        capture->height = n.height;
        const std::size_t row = std::size_t{n.width} * 4;
        std::vector<std::uint8_t> flipped(row * n.height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, static_cast<GLsizei>(n.width), static_cast<GLsizei>(n.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, flipped.data());
        capture->rgba.resize(flipped.size());
        for (std::uint32_t y = 0; y < n.height; ++y)
            std::memcpy(capture->rgba.data() + row * y, flipped.data() + row * (n.height - 1 - y),
                        row);
    }
    glXSwapBuffers(n.display, n.window);
}

}  // namespace fw::gui
