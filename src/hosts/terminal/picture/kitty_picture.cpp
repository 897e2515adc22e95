#include "hosts/terminal/picture/kitty_picture.h"

#include <algorithm>

#include "hosts/terminal/ask/choice.h"
#include "hosts/terminal/picture/image_picture.h"
#include "hosts/terminal/picture/kitty_graphics.h"

namespace {

// The picture's image ids (and the one after), apart from the query's.
constexpr uint32_t kitty_image_id = 0x7477;

class KittyPicture final : public ImagePicture {
public:
    explicit KittyPicture(const TerminalChoice& choice)
        : ImagePicture(choice.depth, choice.synchronized), encoder_(kitty_image_id)
    {
    }

    std::string leave() const override
    {
        std::string out;
        encoder_.append_delete(out);
        return out;
    }

private:
    PicturePlacement place(const TerminalCells& terminal) const override { return fit_kitty_image(terminal); }
    void append_image(std::string& out, const uint8_t* frame_buffer, const uint8_t* dac,
                      const PicturePlacement& placement) override
    {
        encoder_.append_frame(out, frame_buffer, dac, placement);
    }

    KittyFrameEncoder encoder_;
};

}  // namespace

PicturePlacement fit_kitty_image(const TerminalCells& terminal)
{
    PicturePlacement fit;
    if (terminal.columns <= 0 || terminal.rows <= 0) {
        return fit;
    }
    const uint64_t cw = terminal.cell_width ? terminal.cell_width : assumed_cell_width;
    const uint64_t ch = terminal.cell_height ? terminal.cell_height : assumed_cell_height;
    const auto c = static_cast<uint64_t>(terminal.columns);
    const auto r = static_cast<uint64_t>(terminal.rows);
    // columns * cw : rows * ch = 4 : 3
    uint64_t used_rows = std::min(r, c * cw * 3 / (4 * ch));
    used_rows = std::max<uint64_t>(used_rows, 1);
    const uint64_t used_columns = std::clamp<uint64_t>((used_rows * ch * 8 + 3 * cw) / (6 * cw), 1, c);
    fit.columns = static_cast<int>(used_columns);
    fit.rows = static_cast<int>(used_rows);
    fit.width_px = static_cast<unsigned>(std::min<uint64_t>(used_columns * cw, 1u << 30));
    fit.height_px = static_cast<unsigned>(std::min<uint64_t>(used_rows * ch, 1u << 30));
    fit.left = (terminal.columns - fit.columns) / 2;
    fit.top = (terminal.rows - fit.rows) / 2;
    return fit;
}

std::unique_ptr<Picture> make_kitty_picture(const TerminalChoice& choice)
{
    return std::make_unique<KittyPicture>(choice);
}
