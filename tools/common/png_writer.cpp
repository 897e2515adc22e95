/*
 * Turns palette indices into RGB and RGB into a PNG, which is encoded completely in memory before
 * the file is opened, so a picture that fails to encode does not touch an existing file. Errors
 * inside libpng leave their text in the EncodeState and jump back to the setjmp in encode_png,
 * which frees the structures and reports them.
 */
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// libpng reports through these instead of printing to stderr: the caller
// says what went wrong, in one line.
struct EncodeState {
    // Points to the caller's buffer and does not own it.
    std::vector<uint8_t>* out;
    char message[160];
};

extern "C" void on_png_error(png_structp png, png_const_charp message)
{
    auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
    // The text is copied because the jump abandons the calls below it; it is cut at 159
    // characters.
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) {}

extern "C" void on_png_write(png_structp png, png_bytep data, png_size_t size)
{
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->out->insert(state->out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    // The error is raised after the catch block has ended, because jumping out of the handler
    // would skip the exception's own cleanup.
    if (!stored) {
        png_error(png, "out of memory");
    }
}

// Nothing is buffered here, but the function must exist: given null, libpng would flush the io
// pointer as if it were a FILE.
extern "C" void on_png_flush(png_structp) {}

}  // namespace

std::vector<uint8_t> indices_to_rgb(const uint8_t* indices, size_t count, const uint8_t* palette)
{
    uint32_t colours[256];
    dac_rgb_table(palette, colours);
    std::vector<uint8_t> rgb(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t colour = colours[indices[i]];
        // The table holds 0xRRGGBB, and the casts keep the low byte.
        rgb[3 * i] = static_cast<uint8_t>(colour >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(colour);
    }
    return rgb;
}

bool encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& png_bytes,
                std::string& error)
{
    // The cast comes first so that the product is not computed in 32 bits.
    if (rgb.size() != static_cast<size_t>(width) * height * 3) {
        error = "picture size does not match its data";
        return false;
    }
    png_bytes.clear();
    EncodeState state{&png_bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "out of memory";
        return false;
    }
    // Built before setjmp: a vector created after it could be jumped over without its destructor
    // running.
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = std::string("PNG encoding failed: ") + state.message;
        return false;
    }
    png_set_write_fn(png, &state, on_png_write, on_png_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_png(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
               std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!encode_png(width, height, rgb, bytes, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Flushing here brings out a failed buffered write while errno still belongs to it.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Saved because fclose may change errno; the message below then names the first failure.
    const int write_error = errno;
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : write_error);
        return false;
    }
    return true;
}
