#include "hosts/sdl/wayland_buffers.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>

#include "hosts/common/picture/dac_colour.h"

namespace {

constexpr uint32_t shm_version = 1;
constexpr auto hidden_after = std::chrono::milliseconds(250);

}  // namespace

WaylandBuffers::~WaylandBuffers()
{
    for (Buffer& buffer : buffers_) {
        destroy_buffer(buffer);
    }
    if (frame_request_) {
        wl_callback_destroy(frame_request_);
    }
    if (shm_) {
        wl_shm_destroy(shm_);
    }
    if (surface_on_queue_) {
        wl_proxy_wrapper_destroy(surface_on_queue_);
    }
    if (queue_) {
        wl_event_queue_destroy(queue_);
    }
}

void WaylandBuffers::on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                               uint32_t version)
{
    auto* self = static_cast<WaylandBuffers*>(data);
    if (!self->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0 && version >= shm_version) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, shm_version));
    }
}

bool WaylandBuffers::open(SDL_Window* window, std::string& error)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) {
        error = std::string("no Wayland surface: ") + SDL_GetError();
        return false;
    }
    wl_display* display = info.info.wl.display;
    display_ = display;
    surface_ = info.info.wl.surface;
    queue_ = wl_display_create_queue(display);
    if (!queue_) {
        error = "no Wayland event queue";
        return false;
    }
    // The registry, and so wl_shm and its buffers, answer on our queue.
    auto* display_on_queue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(display_on_queue), queue_);
    wl_registry* registry = wl_display_get_registry(display_on_queue);
    wl_proxy_wrapper_destroy(display_on_queue);
    static const wl_registry_listener listener = {on_global, on_global_remove};
    wl_registry_add_listener(registry, &listener, this);
    wl_display_roundtrip_queue(display, queue_);
    wl_registry_destroy(registry);
    if (!shm_) {
        error = "the Wayland compositor offers no shared memory (wl_shm)";
        return false;
    }
    surface_on_queue_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface_));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_on_queue_), queue_);
    return true;
}

void WaylandBuffers::destroy_buffer(Buffer& buffer)
{
    if (buffer.buffer) {
        wl_buffer_destroy(buffer.buffer);
    }
    if (buffer.pixels) {
        munmap(buffer.pixels, buffer.bytes);
    }
    buffer = Buffer{};
}

bool WaylandBuffers::make_buffer(Buffer& buffer, PixelSize size)
{
    destroy_buffer(buffer);
    const int32_t stride = size.width * 4;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(size.height);
    const int fd = memfd_create("twirl-frame", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    void* pixels = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                       ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
    buffer.buffer = wl_shm_pool_create_buffer(pool, 0, size.width, size.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener = {on_release};
    wl_buffer_add_listener(buffer.buffer, &listener, this);
    buffer.pixels = static_cast<uint32_t*>(pixels);
    buffer.bytes = bytes;
    buffer.size = size;
    return true;
}

void WaylandBuffers::on_release(void* data, wl_buffer* released)
{
    for (Buffer& buffer : static_cast<WaylandBuffers*>(data)->buffers_) {
        if (buffer.buffer == released) {
            buffer.busy = false;
        }
    }
}

void WaylandBuffers::on_frame_done(void* data, wl_callback* callback, uint32_t)
{
    auto* self = static_cast<WaylandBuffers*>(data);
    wl_callback_destroy(callback);
    if (self->frame_request_ == callback) {
        self->frame_request_ = nullptr;
    }
}

// Reads what the compositor sent without waiting, and handles what is ours.
void WaylandBuffers::dispatch()
{
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
        wl_display_dispatch_queue_pending(display_, queue_);
    }
    wl_display_flush(display_);
    pollfd ready = {wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    wl_display_dispatch_queue_pending(display_, queue_);
}

WaylandBuffers::Buffer* WaylandBuffers::free_buffer(PixelSize size)
{
    Buffer* spare = nullptr;
    for (Buffer& buffer : buffers_) {
        if (buffer.busy) {
            continue;
        }
        if (buffer.buffer && buffer.size == size) {
            return &buffer;
        }
        spare = spare ? spare : &buffer;
    }
    return spare && make_buffer(*spare, size) ? spare : nullptr;
}

bool WaylandBuffers::unseen() const
{
    return frame_request_ && std::chrono::steady_clock::now() - unanswered_since_ > hidden_after;
}

void WaylandBuffers::redraw_bars()
{
    for (Buffer& buffer : buffers_) {
        buffer.bars_drawn = false;
    }
}

bool WaylandBuffers::present(const uint8_t* frame_buffer, const uint8_t* dac, PixelSize size)
{
    dispatch();
    const bool resized = size != committed_;
    // A compositor that has not asked for a frame for a while does not show
    // the window: nothing is drawn until it asks again. Until then frames
    // go at the demo's pace, as the output's refresh need not be it.
    if ((unseen() && !resized) || size.width <= 0 || size.height <= 0) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    Buffer* buffer = free_buffer(size);
    if (!buffer) {
        return false;
    }
    scaler_.set_output(size);
    if (!buffer->bars_drawn) {
        scaler_.redraw_bars();
    }
    uint32_t colours[256];
    dac_rgb_table(dac, colours);
    const bool whole = scaler_.draw(frame_buffer, colours, buffer->pixels, static_cast<ptrdiff_t>(size.width) * 4);
    buffer->bars_drawn = true;
    buffer->busy = true;

    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    const PixelRect& r = scaler_.geometry().picture;
    if (whole || r.width == 0) {
        wl_surface_damage_buffer(surface_, 0, 0, size.width, size.height);
    } else {
        wl_surface_damage_buffer(surface_, r.x, r.y, r.width, r.height);
    }
    if (frame_request_) {
        wl_callback_destroy(frame_request_);
    } else {
        unanswered_since_ = now;
    }
    frame_request_ = wl_surface_frame(surface_on_queue_);
    static const wl_callback_listener listener = {on_frame_done};
    wl_callback_add_listener(frame_request_, &listener, this);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
    committed_ = size;
    return true;
}
