// The window's picture on a Wayland desktop where GL is drawn by the CPU:
// the frame scaled by WindowScaler straight into shared-memory buffers of the
// surface SDL made, as the X11 path scales it into the window's surface.
// SdlScreen calls it once a frame on the main thread; it talks to the
// compositor on an event queue of its own and never dispatches SDL's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

#include "hosts/common/picture/window_scaler.h"

struct SDL_Window;
struct wl_display;
struct wl_surface;
struct wl_event_queue;
struct wl_shm;
struct wl_buffer;
struct wl_callback;

class WaylandBuffers {
public:
    WaylandBuffers() = default;
    WaylandBuffers(const WaylandBuffers&) = delete;
    WaylandBuffers& operator=(const WaylandBuffers&) = delete;
    ~WaylandBuffers();

    // Binds the compositor's shared memory for the surface of window, an
    // SDL window on Wayland. False, with the reason in error, when it cannot.
    bool open(SDL_Window* window, std::string& error);

    // Draws the frame through dac into a free buffer of size (the surface's
    // device pixels) and commits it; returns whether it drew. Draws nothing
    // while the compositor has asked for no frame for a quarter of a second
    // (it does not show the window), unless the size changed.
    bool present(const uint8_t* frame_buffer, const uint8_t* dac, PixelSize size);

    // The compositor has every buffer's bars drawn anew with its next use.
    void redraw_bars();

    // The compositor has asked for no frame for that quarter of a second.
    bool unseen() const;

private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uint32_t* pixels = nullptr;
        size_t bytes = 0;
        PixelSize size;
        bool busy = false;       // the compositor holds it
        bool bars_drawn = false; // the bars are in it, for the current size
    };
    static constexpr int buffer_count = 3;

    void dispatch();
    Buffer* free_buffer(PixelSize size);
    bool make_buffer(Buffer& buffer, PixelSize size);
    static void destroy_buffer(Buffer& buffer);

    static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t version);
    static void on_global_remove(void*, struct wl_registry*, uint32_t) {}
    static void on_release(void* data, wl_buffer* buffer);
    static void on_frame_done(void* data, wl_callback* callback, uint32_t time);

    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_surface* surface_on_queue_ = nullptr;  // a wrapper whose new objects use queue_
    wl_event_queue* queue_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_callback* frame_request_ = nullptr;  // the compositor says when it shows the last frame
    std::chrono::steady_clock::time_point unanswered_since_;  // the first commit it has not answered
    PixelSize committed_;
    Buffer buffers_[buffer_count];
    WindowScaler scaler_;
};
