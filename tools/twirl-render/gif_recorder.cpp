/*
 * Thins the incoming frames to a fixed tick grid and encodes the kept ones through giflib. open
 * writes the header, add_frame writes out the previously held frame before copying in a new one,
 * and finish settles the last. Calls must come in that order, since the later ones use the handle
 * that open made.
 */
#include "gif_recorder.h"

#include <gif_lib.h>

#include <cstring>

#include "hosts/common/picture/dac_colour.h"
#include "platform/pc_types.h"
#include "vga_timing.h"

GifRecorder::~GifRecorder()
{
    // Still set only when finish never reached its close. file_ is destroyed after this body, so
    // giflib has let go of the file by then.
    if (gif_) {
        int code = 0;
        EGifCloseFile(gif_, &code);
    }
    GifFreeMapObject(colours_);
}

bool GifRecorder::gif_failed(int code, std::string& error)
{
    const char* reason = GifErrorString(code);
    error = "cannot write " + path_ + ": " + (reason ? reason : "GIF error " + std::to_string(code));
    return false;
}

bool GifRecorder::open(const std::string& path, PictureScale scale, std::string& error)
{
    path_ = path;
    scale_ = scale;
    if (!file_.open(path, error)) {
        return false;
    }
    int code = 0;
    gif_ = EGifOpenFileName(file_.writable_path().c_str(), false, &code);
    if (!gif_) {
        return gif_failed(code, error);
    }
    colours_ = GifMakeMapObject(256, nullptr);
    if (!colours_) {
        return gif_failed(E_GIF_ERR_NOT_ENOUGH_MEM, error);
    }
    row_.resize(scale.width());
    // Must come before the screen descriptor, which writes the version into the header; the
    // extensions below need GIF89a.
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, static_cast<int>(scale.width()), static_cast<int>(scale.height()), 8, 0,
                          nullptr) == GIF_ERROR) {
        return gif_failed(gif_->Error, error);
    }
    // NETSCAPE2.0, loop count 0: play again and again.
    static const uint8_t application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const uint8_t loop_forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop_forever, loop_forever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return gif_failed(gif_->Error, error);
    }
    return true;
}

bool GifRecorder::write_image(std::string& error)
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(gif_tick_centiseconds);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    for (int i = 0; i < 256; ++i) {
        // Three bytes per colour, so entry 255 reads bytes 765 to 767.
        const uint8_t* entry = held_palette_.data() + 3 * i;
        colours_->Colors[i] = {dac_to_8bit(entry[0]), dac_to_8bit(entry[1]), dac_to_8bit(entry[2])};
    }
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, 0, 0, static_cast<int>(scale_.width()), static_cast<int>(scale_.height()), false,
                         colours_) == GIF_ERROR) {
        return gif_failed(gif_->Error, error);
    }
    for (uint32_t y = 0; y < vga_graphics_height; ++y) {
        scale_row(held_indices_.data(), 1, y, scale_, row_.data());
        for (uint32_t row = scale_.first_row(y); row < scale_.first_row(y + 1); ++row) {
            if (EGifPutLine(gif_, row_.data(), static_cast<int>(row_.size())) == GIF_ERROR) {
                return gif_failed(gif_->Error, error);
            }
        }
    }
    return true;
}

bool GifRecorder::add_frame(const uint8_t* indices, const uint8_t* palette, std::string& error)
{
    ++frames_;
    // Frames count from 1, and one that is not the next tick's is dropped. The tick's frame must
    // lie ahead of those counted, or nothing would match again.
    if (frame_at_gif_tick(next_tick_) != frames_) {
        return true;
    }
    if (holding_ && !write_image(error)) {
        return false;
    }
    // Copied, because the image is written during a later call.
    held_indices_.assign(indices, indices + frame_buffer_bytes);
    held_palette_.assign(palette, palette + palette_bytes);
    held_tick_ = next_tick_++;
    holding_ = true;
    return true;
}

bool GifRecorder::finish(std::string& error)
{
    // The comparison is strict as ticks start at 0: with 5 ticks in the run, a frame held for tick
    // 4 is written and one for tick 5 is not.
    if (holding_ && held_tick_ < gif_ticks_for_frames(frames_) && !write_image(error)) {
        return false;
    }
    int code = 0;
    GifFileType* gif = gif_;
    // Cleared before the close, so the destructor cannot close the handle again even if this close
    // fails.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR) {
        return gif_failed(code, error);
    }
    // Comes after the close, which writes the GIF trailer.
    return file_.commit(error);
}
