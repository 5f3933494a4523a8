/*
 * Hosts an X11 child window with a GLX OpenGL 3.2 core context inside a host window, and turns its
 * X events into calls on a Context's InputQueue. open_native_window connects to the server, picks
 * a framebuffer config, creates the window and context, opens an input method, maps the window and
 * makes the context current; any failure tears down what exists through NativeWindowDeleter.
 * Events reach the queue only after attach_context has been called. The host polls the descriptor
 * from native_window_fd and then drains it with pump_native_window.
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "native_window.h"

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
    // Each loaded object whose path contains "_dri.so" is reopened with RTLD_NODELETE; RTLD_NOLOAD
    // loads nothing new, and returning 0 continues the walk over every object.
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
// Counts the error and returns 0 so Xlib carries on; the count is global because the handler
// receives no user data.
int count_x_error(Display*, XErrorEvent*) {
    ++g_x_errors;
    return 0;
}

// The constructor syncs first, so errors from earlier requests reach the previous handler and not
// this one. It then installs the counter. failed() syncs again so that errors from requests made
// since have arrived. The destructor restores the previous handler.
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

// StructureNotifyMask delivers the ConfigureNotify events that keep width and height current;
// open_input_method may add further bits to this mask.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | EnterWindowMask |
                            LeaveWindowMask | StructureNotifyMask;

// Keypad arrows map like the main arrows, and both letter cases map alike; any other keysym gives
// 0, which handle_event treats as no key.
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
    // E.g. XK_eacute (0xE9) gives U+00E9, and the keysym 0x010020AC gives U+20AC.
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF))
        return static_cast<unsigned int>(sym);
    if ((sym & 0xFF000000ul) == 0x01000000ul) return static_cast<unsigned int>(sym & 0x00FFFFFFul);
    return 0;
}

}  // namespace

// Per-window state shared by the event handler and the free functions below.
struct NativeWindow {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext gl = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Set and cleared by Shift press and release events, and OR-ed into every modifier report.
    bool shift_key = false;
    // The input method turns key presses into text; without one a key gives its keysym's
    // character.
    XIM im = nullptr;
    XIC ic = nullptr;
    // Set by attach_context; until then pump_native_window drops events once the input method has
    // filtered them.
    Context* context = nullptr;

    void open_input_method(long event_mask);
    void close_input_method();
    std::string typed_text(XKeyEvent& key) const;
    void handle_event(XEvent& e);
    void destroy();
};

void NativeWindow::open_input_method(long event_mask) {
    // The user's input method when the environment names one, else Xlib's own, which still
    // composes and maps every keysym to its character.
    if (XSetLocaleModifiers("") != nullptr) im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (im == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
        im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (im == nullptr) return;
    // With the Nothing styles the input method needs no pre-edit or status callbacks from this
    // window.
    ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                   XNFocusWindow, window, nullptr);
    // Without an input context the method is of no use, so it is closed and typed_text falls back
    // to XLookupString.
    if (ic == nullptr) {
        XCloseIM(im);
        im = nullptr;
        return;
    }
    // The method may need extra event types to compose; they are added to the window's mask so
    // that XFilterEvent receives them.
    unsigned long filtered = 0;
    if (XGetICValues(ic, XNFilterEvents, &filtered, nullptr) == nullptr && filtered != 0)
        XSelectInput(display, window, event_mask | static_cast<long>(filtered));
}

void NativeWindow::close_input_method() {
    if (ic != nullptr) XDestroyIC(ic);
    if (im != nullptr) XCloseIM(im);
    ic = nullptr;
    im = nullptr;
}

// An empty string means the key typed no text; handle_event passes the result to the input queue.
std::string NativeWindow::typed_text(XKeyEvent& key) const {
    char text[64];
    KeySym sym = NoSymbol;
    if (ic != nullptr) {
        Status status = 0;
        const int len = Xutf8LookupString(ic, &key, text, sizeof text, &sym, &status);
        // A commit longer than 64 bytes reports XBufferOverflow, which is not accepted here, so it
        // yields no text.
        if ((status == XLookupChars || status == XLookupBoth) && len > 0)
            return std::string(text, static_cast<std::size_t>(len));
        return {};
    }
    // Xlib gives Latin-1 text for the keysyms it knows; a Unicode keysym gives none.
    const int len = XLookupString(&key, text, sizeof text, &sym, nullptr);
    // A single byte is a Latin-1 character; otherwise the keysym's own code point is tried, as
    // with a Unicode keysym that gives len 0.
    const unsigned int c = len == 1 ? static_cast<unsigned char>(text[0]) : keysym_character(sym);
    if (c == 0) return {};
    char utf8[5];
    return ImTextCharToUtf8(utf8, c);
}

void NativeWindow::handle_event(XEvent& e) {
    InputQueue& in = context->input();
    // X coordinates are pixels, and the queue takes points: x 300 at 1.5 pixels per point becomes
    // 200.
    const float ppp = context->pixels_per_point();
    const auto at = [&](int x, int y) {
        in.pointer_moved(ImVec2(static_cast<float>(x) / ppp, static_cast<float>(y) / ppp));
    };
    const auto mods = [&](unsigned state) {
        in.modifiers((state & ShiftMask) != 0 || shift_key, (state & ControlMask) != 0,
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
            // X numbers the right button 3 and the middle button 2, while the queue takes 0 for
            // left, 1 for right and 2 for middle; X buttons 8 and 9 become 3 and 4.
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
                // Buttons 4 to 7 are wheel steps, 4 and 5 vertical and 6 and 7 horizontal; only
                // the press counts, so each click is one step.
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
            // Only presses of the first three buttons take focus, so wheel steps do not.
            if (down && e.xbutton.button <= Button3) {
                // Asking for the keyboard fails with an error unless the window is viewable,
                // and the host's error handler may end the process.
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(display, window, &attrs) && attrs.map_state == IsViewable)
                    XSetInputFocus(display, window, RevertToParent, CurrentTime);
                // The queue is told of focus even when the window is not viewable and the request
                // is skipped.
                in.focus(true);
            }
            break;
        }
        case KeyPress:
        case KeyRelease: {
            const bool down = e.type == KeyPress;
            // Index 0 gives the unshifted keysym, so Shift+A still reads as XK_a for key_index and
            // for the Shift test.
            const KeySym sym = XLookupKeysym(&e.xkey, 0);
            const bool is_shift = sym == XK_Shift_L || sym == XK_Shift_R;
            if (is_shift) shift_key = down;
            // The state is the one before the event: a released Shift is no longer held.
            mods(is_shift && !down ? e.xkey.state & ~ShiftMask : e.xkey.state);
            if (const int k = key_index(sym)) in.key(k, down);
            // Chords with Ctrl or Alt are treated as shortcuts and produce no text; key releases
            // never produce text.
            if (down && (e.xkey.state & (ControlMask | Mod1Mask)) == 0) in.text(typed_text(e.xkey));
            break;
        }
        case FocusIn:
            if (ic != nullptr) XSetICFocus(ic);
            in.focus(true);
            break;
        case FocusOut:
            if (ic != nullptr) XUnsetICFocus(ic);
            in.focus(false);
            break;
        case MappingNotify:
            // Keys remapped by another client (a layout switch) read by the new map.
            XRefreshKeyboardMapping(&e.xmapping);
            break;
        case LeaveNotify:
            // While any of the first three buttons is held, the pointer is not reported as gone,
            // so a drag that leaves the window keeps its pointer.
            if ((e.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) == 0)
                in.pointer_left();
            break;
        case EnterNotify:
            at(e.xcrossing.x, e.xcrossing.y);
            break;
        case ConfigureNotify:
            // Size changes made by the host or the server are kept here for native_window_size.
            width = static_cast<std::uint32_t>(e.xconfigure.width);
            height = static_cast<std::uint32_t>(e.xconfigure.height);
            break;
        default:
            break;
    }
}

void NativeWindow::destroy() {
    // A window whose display never opened has nothing to free; everything below is released before
    // the connection closes.
    if (display == nullptr) return;
    close_input_method();
    if (gl != nullptr) {
        // The context stops being current before it is destroyed.
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, gl);
    }
    if (window != 0) XDestroyWindow(display, window);
    if (colormap != 0) XFreeColormap(display, colormap);
    XCloseDisplay(display);
}

void NativeWindowDeleter::operator()(NativeWindow* w) const {
    w->destroy();
    delete w;
}

NativeWindowPtr open_native_window(std::uintptr_t parent, WindowSize pixels, std::function<void()>,
                                   const char** error) {
    // n owns everything from here on; each early return through fail resets it, so the deleter
    // frees whatever has been created so far.
    NativeWindowPtr n(new NativeWindow);
    n->display = XOpenDisplay(nullptr);
    if (n->display == nullptr) {
        *error = "Cannot connect to the X server";
        return nullptr;
    }
    Display* d = n->display;
    const auto fail = [&](const char* text) {
        n.reset();
        *error = text;
        return nullptr;
    };

    int major = 0, minor = 0;
    // GLX 1.3 provides the framebuffer-config calls used below.
    if (!glXQueryVersion(d, &major, &minor) || major < 1 || (major == 1 && minor < 3))
        return fail("GLX 1.3 or newer is needed");
    const int screen = DefaultScreen(d);
    // The configs asked for are 8-bit RGBA, 24-bit depth, 8-bit stencil, double-buffered,
    // sRGB-capable and without sample buffers.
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
    // Configs with samples are skipped. The first config with a 24-bit visual wins; otherwise the
    // last config in the list is used if it qualifies. Every other visual is freed.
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
    // visual stays allocated past this point, and is freed once the window has been created.
    if (configs != nullptr) XFree(configs);
    if (visual == nullptr) return fail("No OpenGL pixel format with RGBA8, depth 24, stencil 8");

    n->width = pixels.width;
    n->height = pixels.height;
    {
        // A bad parent id or a mismatched visual shows up as an X error here, not as a return
        // value.
        XErrorTrap trap(d);
        n->colormap = XCreateColormap(d, static_cast<Window>(parent), visual->visual, AllocNone);
        XSetWindowAttributes swa{};
        swa.colormap = n->colormap;
        swa.border_pixel = 0;
        swa.event_mask = kEventMask;
        n->window = XCreateWindow(d, static_cast<Window>(parent), 0, 0, n->width, n->height, 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel | CWEventMask, &swa);
        XFree(visual);
        // After an error the ids may name nothing, so they are zeroed to keep destroy from freeing
        // them.
        if (trap.failed()) {
            n->window = 0;
            n->colormap = 0;
            return fail("The host window cannot hold the editor window");
        }
    }

    using CreateContext = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    // Core-profile contexts need this extension entry point, which is looked up at run time.
    const auto create = reinterpret_cast<CreateContext>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (create == nullptr) return fail("OpenGL 3.2 core contexts are not available");
    // Requests 3.2 core, forward compatible, sharing with no other context (nullptr) and with
    // direct rendering (True).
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
    // The input context names the window, so it can open only now; the full event mask is passed
    // so that filter events are added to it.
    n->open_input_method(kEventMask);
    XMapWindow(d, n->window);
    // Detectable auto-repeat makes a held key send repeated presses without releases in between,
    // where the server supports it.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    if (!glXMakeCurrent(d, n->window, n->gl)) return fail("Cannot use the OpenGL context");

    // Sets vsync to one frame. The EXT call names this drawable, while the MESA call applies to
    // the current one, which is why the context was made current first.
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

    keep_gl_driver_loaded();
    // Sends the pending requests, including the map, before the host continues.
    XFlush(d);
    return n;
}

void attach_context(NativeWindow& w, Context* context) {
    w.context = context;
}

void make_current(NativeWindow& w) {
    glXMakeCurrent(w.display, w.window, w.gl);
}

void swap_buffers(NativeWindow& w) {
    glXSwapBuffers(w.display, w.window);
}

void show_native_window(NativeWindow& w, bool visible) {
    if (visible)
        XMapWindow(w.display, w.window);
    else
        XUnmapWindow(w.display, w.window);
    XFlush(w.display);
}

void resize_native_window(NativeWindow& w, WindowSize pixels) {
    w.width = pixels.width;
    w.height = pixels.height;
    // The size is stored before the server confirms it; a later ConfigureNotify overwrites it.
    XResizeWindow(w.display, w.window, pixels.width, pixels.height);
    XFlush(w.display);
}

WindowSize native_window_size(const NativeWindow& w) {
    return {w.width, w.height};
}

int native_window_fd(const NativeWindow& w) {
    // The descriptor of the server connection, which the host can poll before calling
    // pump_native_window.
    return ConnectionNumber(w.display);
}

std::uintptr_t native_window_handle(const NativeWindow& w) {
    return w.window;
}

void pump_native_window(NativeWindow& w) {
    Display* d = w.display;
    // XPending flushes output and counts queued events, so XNextEvent only runs when an event is
    // waiting and the loop does not block.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // The input method takes the key events it composes from.
        if (XFilterEvent(&event, None)) continue;
        if (w.context != nullptr) w.handle_event(event);
    }
}

// X11 windows keep the host's pointer shape.
void set_native_cursor(NativeWindow&, ImGuiMouseCursor) {}

}  // namespace fw::gui
