#include "hosts/terminal/picture/blocks/frame_differ.h"

#include <algorithm>

#include "hosts/terminal/tty/decimal.h"

namespace {

constexpr int nearby_limit = 8;

constexpr char upper_half[] = "\xE2\x96\x80";  // U+2580
constexpr char lower_half[] = "\xE2\x96\x84";  // U+2584
constexpr char full_block[] = "\xE2\x96\x88";  // U+2588
constexpr char sync_begin[] = "\x1b[?2026h";
constexpr char sync_end[] = "\x1b[?2026l";

constexpr uint32_t glyph_bytes = 3;  // each block character in UTF-8; a space is one

uint32_t digits(uint32_t value)
{
    return value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5 + digits(value / 100000);
}

// CSI n <final>; the count is left out for one.
uint32_t step_cost(uint32_t count)
{
    return count == 1 ? 3 : 3 + digits(count);
}

void append_step(std::string& out, uint32_t count, char final)
{
    out += "\x1b[";
    if (count > 1) {
        append_decimal(out, count);
    }
    out += final;
}

// Moves from a known place. Down by line feeds (the terminal's output is
// raw: a line feed keeps the column) or CUD, up by CUU; along the row by
// CUF, CUB, CR (and CUF) or CHA.
uint32_t down_cost(uint32_t rows)
{
    return std::min(rows, step_cost(rows));
}

uint32_t along_cost(int from, int column)
{
    if (column == from) {
        return 0;
    }
    if (column > from) {
        return step_cost(static_cast<uint32_t>(column - from));
    }
    const uint32_t by_return = 1 + (column > 0 ? step_cost(static_cast<uint32_t>(column)) : 0);
    const uint32_t absolute = 3 + digits(static_cast<uint32_t>(column + 1));
    return std::min({step_cost(static_cast<uint32_t>(from - column)), by_return, absolute});
}

uint32_t relative_cost(int from_row, int from_column, int row, int column)
{
    const uint32_t vertical = row >= from_row ? down_cost(static_cast<uint32_t>(row - from_row))
                                              : step_cost(static_cast<uint32_t>(from_row - row));
    return vertical + along_cost(from_column, column);
}

void append_relative(std::string& out, int from_row, int from_column, int row, int column)
{
    if (row > from_row) {
        const auto rows = static_cast<uint32_t>(row - from_row);
        if (rows <= step_cost(rows)) {
            out.append(rows, '\n');
        } else {
            append_step(out, rows, 'B');
        }
    } else if (row < from_row) {
        append_step(out, static_cast<uint32_t>(from_row - row), 'A');
    }
    if (column > from_column) {
        append_step(out, static_cast<uint32_t>(column - from_column), 'C');
    } else if (column < from_column) {
        const uint32_t back = step_cost(static_cast<uint32_t>(from_column - column));
        const uint32_t by_return = 1 + (column > 0 ? step_cost(static_cast<uint32_t>(column)) : 0);
        const uint32_t absolute = 3 + digits(static_cast<uint32_t>(column + 1));
        if (back <= by_return && back <= absolute) {
            append_step(out, static_cast<uint32_t>(from_column - column), 'D');
        } else if (by_return <= absolute) {
            out += '\r';
            if (column > 0) {
                append_step(out, static_cast<uint32_t>(column), 'C');
            }
        } else {
            out += "\x1b[";
            append_decimal(out, static_cast<uint32_t>(column + 1));
            out += 'G';
        }
    }
}

// CSI row ; column H, the column left out for the first.
uint32_t position_cost(int row, int column)
{
    return 3 + digits(static_cast<uint32_t>(row + 1)) + (column > 0 ? 1 + digits(static_cast<uint32_t>(column + 1)) : 0);
}

}  // namespace

void FrameDiffer::invalidate()
{
    valid_ = false;
    fg_ = unknown;
    bg_ = unknown;
    cursor_row_ = -1;
    cursor_column_ = -1;
}

void FrameDiffer::clear_screen()
{
    invalidate();
    clear_ = true;
}

uint32_t FrameDiffer::colour_length(uint32_t colour) const
{
    // "38;2;r;g;b" or "38;5;n"
    if (depth_ == ColourDepth::truecolor) {
        return 7 + digits(colour >> 16) + digits((colour >> 8) & 0xFF) + digits(colour & 0xFF);
    }
    return 5 + digits(colour);
}

void FrameDiffer::append_colour(std::string& out, bool foreground, uint32_t colour) const
{
    out += foreground ? "38;" : "48;";
    if (depth_ == ColourDepth::truecolor) {
        out += "2;";
        append_decimal(out, colour >> 16);
        out += ';';
        append_decimal(out, (colour >> 8) & 0xFF);
        out += ';';
        append_decimal(out, colour & 0xFF);
    } else {
        out += "5;";
        append_decimal(out, colour);
    }
}

void FrameDiffer::set_colours(std::string& out, uint32_t fg, uint32_t bg)
{
    const bool new_fg = fg != unknown && fg != fg_;
    const bool new_bg = bg != unknown && bg != bg_;
    if (!new_fg && !new_bg) {
        return;
    }
    out += "\x1b[";
    if (new_fg) {
        append_colour(out, true, fg);
        fg_ = fg;
    }
    if (new_bg) {
        if (new_fg) {
            out += ';';
        }
        append_colour(out, false, bg);
        bg_ = bg;
    }
    out += 'm';
}

namespace {

// The bytes that write a cell showing `cell` with the colours set, or 0
// when they cannot.
uint32_t rewrite_bytes(CellColours cell, uint32_t fg, uint32_t bg)
{
    if (cell.top == cell.bottom) {
        return cell.top == bg ? 1 : cell.top == fg ? glyph_bytes : 0;
    }
    return (cell.top == fg && cell.bottom == bg) || (cell.top == bg && cell.bottom == fg) ? glyph_bytes : 0;
}

void append_glyph(std::string& out, CellColours cell, uint32_t fg, uint32_t bg)
{
    if (cell.top == cell.bottom) {
        out += cell.top == bg ? " " : full_block;
    } else {
        out += cell.top == fg ? upper_half : lower_half;
    }
}

}  // namespace

void FrameDiffer::move_to(std::string& out, int row, int column, const PictureFit& fit)
{
    const bool known = cursor_row_ >= 0 && cursor_column_ >= 0;
    if (known && row == cursor_row_ && column == cursor_column_) {
        return;
    }
    // A short way forward over cells that the colours set can show again.
    constexpr int longest_rewrite = 4;
    if (known && screen_known_ && row == cursor_row_ && column > cursor_column_ &&
        column - cursor_column_ <= longest_rewrite) {
        const size_t first = static_cast<size_t>(row - fit.top) * static_cast<size_t>(fit.columns) +
                             static_cast<size_t>(cursor_column_ - fit.left);
        const size_t gap = static_cast<size_t>(column - cursor_column_);
        uint32_t bytes = 0;
        bool possible = true;
        for (size_t k = 0; k < gap && possible; ++k) {
            const uint32_t cell_bytes = rewrite_bytes(shown_[first + k], fg_, bg_);
            possible = cell_bytes > 0;
            bytes += cell_bytes;
        }
        if (possible && bytes < step_cost(static_cast<uint32_t>(gap))) {
            for (size_t k = 0; k < gap; ++k) {
                append_glyph(out, shown_[first + k], fg_, bg_);
            }
            cursor_column_ = column;
            return;
        }
    }
    if (known && relative_cost(cursor_row_, cursor_column_, row, column) <= position_cost(row, column)) {
        append_relative(out, cursor_row_, cursor_column_, row, column);
    } else {
        out += "\x1b[";
        append_decimal(out, static_cast<uint32_t>(row + 1));
        if (column > 0) {
            out += ';';
            append_decimal(out, static_cast<uint32_t>(column + 1));
        }
        out += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void FrameDiffer::number_colours(const std::vector<CellColours>& cells)
{
    // A table at most half full with every colour of the frame.
    size_t slots = 64;
    while (slots < 4 * changed_.size()) {
        slots *= 2;
    }
    if (slot_colour_.size() < slots || ++stamp_ == 0) {
        slot_colour_.assign(slots, 0);
        slot_id_.assign(slots, 0);
        slot_stamp_.assign(slots, 0);
        stamp_ = 1;
    }
    colours_.clear();
    cell_ids_.clear();
    for (uint32_t index : changed_) {
        cell_ids_.push_back(add_colour(cells[index].top));
        cell_ids_.push_back(add_colour(cells[index].bottom));
    }
}

namespace {

size_t slot_of(uint32_t colour, size_t slots)
{
    return static_cast<size_t>((colour * 0x9E3779B1u) >> 7) & (slots - 1);
}

}  // namespace

uint32_t FrameDiffer::add_colour(uint32_t colour)
{
    const size_t slots = slot_colour_.size();
    for (size_t slot = slot_of(colour, slots);; slot = (slot + 1) & (slots - 1)) {
        if (slot_stamp_[slot] != stamp_) {
            slot_stamp_[slot] = stamp_;
            slot_colour_[slot] = colour;
            slot_id_[slot] = static_cast<uint32_t>(colours_.size());
            colours_.push_back(colour);
            return slot_id_[slot];
        }
        if (slot_colour_[slot] == colour) {
            return slot_id_[slot];
        }
    }
}

int FrameDiffer::colour_id(uint32_t colour) const
{
    const size_t slots = slot_colour_.size();
    if (colour == unknown || slots == 0) {
        return -1;
    }
    for (size_t slot = slot_of(colour, slots);; slot = (slot + 1) & (slots - 1)) {
        if (slot_stamp_[slot] != stamp_) {
            return -1;
        }
        if (slot_colour_[slot] == colour) {
            return static_cast<int>(slot_id_[slot]);
        }
    }
}

void FrameDiffer::group_cells(const std::vector<CellColours>& cells)
{
    number_colours(cells);
    const size_t colour_count = colours_.size();
    const size_t changed = changed_.size();
    auto lower = [this](size_t k) { return std::min(cell_ids_[2 * k], cell_ids_[2 * k + 1]); };
    auto upper = [this](size_t k) { return std::max(cell_ids_[2 * k], cell_ids_[2 * k + 1]); };
    // Two counting sorts, each keeping the order it is given: by the upper
    // colour, then by the lower, so each group's cells stay in reading order.
    auto sort_by = [&](const auto& key, const std::vector<uint32_t>* from, std::vector<uint32_t>& to) {
        buckets_.assign(colour_count + 1, 0);
        for (size_t k = 0; k < changed; ++k) {
            ++buckets_[key(k) + 1];
        }
        for (size_t c = 0; c < colour_count; ++c) {
            buckets_[c + 1] += buckets_[c];
        }
        to.resize(changed);
        for (size_t n = 0; n < changed; ++n) {
            const size_t k = from ? (*from)[n] : n;
            to[buckets_[key(k)]++] = static_cast<uint32_t>(k);
        }
    };
    sort_by(upper, nullptr, by_upper_);
    sort_by(lower, &by_upper_, by_pair_);

    order_.clear();
    groups_.clear();
    group_of_.resize(changed);
    skip_.resize(changed);
    for (size_t k = 0; k < changed; ++k) {
        skip_[k] = static_cast<uint32_t>(k + 1);
    }
    solid_group_.assign(colour_count, -1);
    link_start_.assign(colour_count + 1, 0);
    for (uint32_t k : by_pair_) {
        const uint32_t a = lower(k);
        const uint32_t b = upper(k);
        if (groups_.empty() || groups_.back().a != a || groups_.back().b != b) {
            groups_.push_back({a, b, static_cast<uint32_t>(order_.size()), 0, false});
            ++link_start_[a + 1];
            if (a != b) {
                ++link_start_[b + 1];
            } else {
                solid_group_[a] = static_cast<int32_t>(groups_.size() - 1);
            }
        }
        group_of_[k] = static_cast<uint32_t>(groups_.size() - 1);
        order_.push_back(changed_[k]);
        ++groups_.back().count;
    }
    for (size_t c = 0; c < colour_count; ++c) {
        link_start_[c + 1] += link_start_[c];
    }
    links_.resize(link_start_[colour_count]);
    link_next_.assign(colour_count, 0);
    opens_.resize(groups_.size());
    for (size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        uint32_t opens = group.count;
        for (uint32_t c : {group.a, group.b}) {
            const int solid = solid_group_[c];
            if (solid >= 0 && static_cast<size_t>(solid) != g) {
                opens += groups_[static_cast<size_t>(solid)].count;
            }
        }
        opens_[g] = opens;
        links_[link_start_[group.a] + link_next_[group.a]++] = static_cast<uint32_t>(g);
        if (group.b != group.a) {
            links_[link_start_[group.b] + link_next_[group.b]++] = static_cast<uint32_t>(g);
        }
    }
    for (size_t c = 0; c < colour_count; ++c) {
        link_next_[c] = 0;
    }
}

int FrameDiffer::find_group(uint32_t fg, uint32_t bg) const
{
    const int a = colour_id(fg);
    const int b = colour_id(bg);
    if (a < 0 || b < 0) {
        return -1;
    }
    if (a == b) {
        return solid_group_[static_cast<size_t>(a)];
    }
    const auto ua = static_cast<size_t>(a);
    for (uint32_t n = link_start_[ua] + link_next_[ua]; n < link_start_[ua + 1]; ++n) {
        const Group& group = groups_[links_[n]];
        if (!group.done && (group.a == static_cast<uint32_t>(b) || group.b == static_cast<uint32_t>(b))) {
            return static_cast<int>(links_[n]);
        }
    }
    return -1;
}

void FrameDiffer::draw_cell(std::string& out, const std::vector<CellColours>& cells, const PictureFit& fit,
                            uint32_t index)
{
    const int row = static_cast<int>(index / static_cast<uint32_t>(fit.columns));
    const int column = static_cast<int>(index % static_cast<uint32_t>(fit.columns));
    move_to(out, fit.top + row, fit.left + column, fit);
    const CellColours cell = cells[index];
    // The colours wanted are set when a cell needs them, not before.
    if (rewrite_bytes(cell, fg_, bg_) == 0) {
        if (cell.top != cell.bottom) {
            set_colours(out, want_fg_, want_bg_);
        } else if (want_bg_ == cell.top) {
            set_colours(out, unknown, want_bg_);
        } else {
            set_colours(out, want_fg_, unknown);
        }
    }
    append_glyph(out, cell, fg_, bg_);
    shown_[index] = cell;
    // At the picture's right edge the terminal may hold the cursor in its
    // last column or wrap; position afresh.
    if (column + 1 < fit.columns) {
        ++cursor_column_;
    } else {
        cursor_row_ = -1;
        cursor_column_ = -1;
    }
}

size_t FrameDiffer::next_undrawn(size_t place)
{
    const size_t end = changed_.size();
    size_t found = place;
    while (found < end && groups_[group_of_[found]].done) {
        found = skip_[found];
    }
    // Shorten the way for the next look.
    while (place < end && place != found) {
        const size_t next = skip_[place];
        skip_[place] = static_cast<uint32_t>(found);
        place = next;
    }
    return found;
}

uint32_t FrameDiffer::cursor_index(const PictureFit& fit) const
{
    if (cursor_row_ < fit.top || cursor_column_ < fit.left) {
        return 0;
    }
    return static_cast<uint32_t>(cursor_row_ - fit.top) * static_cast<uint32_t>(fit.columns) +
           static_cast<uint32_t>(cursor_column_ - fit.left);
}

uint32_t FrameDiffer::move_cost(uint32_t index, const PictureFit& fit) const
{
    const auto columns = static_cast<uint32_t>(fit.columns);
    const int row = fit.top + static_cast<int>(index / columns);
    const int column = fit.left + static_cast<int>(index % columns);
    if (cursor_row_ < 0 || cursor_column_ < 0) {
        return position_cost(row, column);
    }
    if (row == cursor_row_ && column == cursor_column_) {
        return 0;
    }
    return std::min(relative_cost(cursor_row_, cursor_column_, row, column), position_cost(row, column));
}

// Draws the group's cells (and, as they come, the solid ones of either
// colour) in reading order from the cursor on and round, so that most moves
// are short and forward.
void FrameDiffer::draw_group(std::string& out, const std::vector<CellColours>& cells, const PictureFit& fit, int g)
{
    batch_.clear();
    Group& group = groups_[static_cast<size_t>(g)];
    const int extra[] = {g, solid_group_[group.a], solid_group_[group.b]};
    for (int e : extra) {
        if (e < 0 || groups_[static_cast<size_t>(e)].done) {
            continue;
        }
        Group& drawn = groups_[static_cast<size_t>(e)];
        batch_.insert(batch_.end(), order_.begin() + drawn.first, order_.begin() + drawn.first + drawn.count);
        drawn.done = true;
    }
    std::sort(batch_.begin(), batch_.end());
    // From the nearer of the cells either side of the cursor (or the first,
    // where the cursor's place is not known) on, in reading order and round.
    if (cursor_row_ >= 0 && cursor_column_ >= 0) {
        const auto next = std::lower_bound(batch_.begin(), batch_.end(), cursor_index(fit));
        const auto after = next == batch_.end() ? batch_.begin() : next;
        const auto before = after == batch_.begin() ? batch_.end() - 1 : after - 1;
        std::rotate(batch_.begin(), move_cost(*before, fit) < move_cost(*after, fit) ? before : after, batch_.end());
    }
    for (uint32_t index : batch_) {
        draw_cell(out, cells, fit, index);
    }
}

std::string FrameDiffer::paint(const std::vector<CellColours>& cells, const PictureFit& fit)
{
    std::string out;
    const size_t count = static_cast<size_t>(fit.columns > 0 ? fit.columns : 0) *
                         static_cast<size_t>(fit.rows > 0 ? fit.rows : 0);
    if (cells.size() != count) {
        return out;
    }
    const bool same_place = valid_ && fit.columns == shown_fit_.columns && fit.rows == shown_fit_.rows &&
                            fit.left == shown_fit_.left && fit.top == shown_fit_.top;
    out.reserve(last_bytes_ + last_bytes_ / 4);
    if (synchronized_) {
        out += sync_begin;
    }
    const size_t header = out.size();
    if (clear_) {
        // Erased with a black background, so the margins are black. With
        // the DAC as the palette no index is sure to stay black.
        const uint32_t black = depth_ == ColourDepth::truecolor ? 0 : 16;
        out += "\x1b[0;";
        if (depth_ == ColourDepth::dac_palette) {
            out += "48;2;0;0;0";
        } else {
            append_colour(out, false, black);
        }
        out += "m\x1b[2J";
        fg_ = unknown;
        bg_ = depth_ == ColourDepth::dac_palette ? unknown : black;
        clear_ = false;
    }
    changed_.clear();
    changed_before_.resize(count + 1);
    for (size_t i = 0; i < count; ++i) {
        changed_before_[i] = static_cast<uint32_t>(changed_.size());
        if (!same_place || !(shown_[i] == cells[i])) {
            changed_.push_back(static_cast<uint32_t>(i));
        }
    }
    changed_before_[count] = static_cast<uint32_t>(changed_.size());
    screen_known_ = same_place;
    if (!same_place) {
        shown_.assign(count, CellColours{unknown, unknown});
    }
    if (order_kind_ == DrawOrder::reading) {
        draw_in_reading_order(out, cells, fit);
    } else {
        draw_by_colour(out, cells, fit);
    }
    shown_fit_ = fit;
    valid_ = true;
    last_bytes_ = out.size();
    if (out.size() == header) {
        return {};
    }
    if (synchronized_) {
        out += sync_end;
    }
    return out;
}

void FrameDiffer::draw_by_colour(std::string& out, const std::vector<CellColours>& cells, const PictureFit& fit)
{
    group_cells(cells);
    want_fg_ = fg_;
    want_bg_ = bg_;
    size_t next_changed = 0;  // the first cell in reading order not yet drawn is at or after it
    for (;;) {
        // Everything the colours set can show.
        const int here = find_group(want_fg_, want_bg_);
        if (here >= 0) {
            draw_group(out, cells, fit, here);
        }
        for (uint32_t colour : {want_fg_, want_bg_}) {
            const int id = colour_id(colour);
            const int solid = id >= 0 ? solid_group_[static_cast<size_t>(id)] : -1;
            if (solid >= 0 && !groups_[static_cast<size_t>(solid)].done) {
                draw_group(out, cells, fit, solid);
            }
        }
        // Then, keeping one colour, a group that one new colour opens: of
        // the cells next in reading order from the cursor, the one that
        // costs the fewest bytes to reach and change to.
        uint32_t best_count = 0;
        uint32_t best_cost = unknown;
        uint32_t best_colour = 0;
        bool best_is_fg = false;
        const int kept_fg = colour_id(want_fg_);
        const int kept_bg = colour_id(want_bg_);
        size_t place = changed_before_[cursor_index(fit)];
        for (int looked = 0; looked < nearby_limit; ++looked) {
            place = next_undrawn(place);
            if (place == changed_.size()) {
                break;
            }
            const uint32_t g = group_of_[place];
            const Group& group = groups_[g];
            const bool keep_fg = kept_fg >= 0 && (group.a == static_cast<uint32_t>(kept_fg) ||
                                                  group.b == static_cast<uint32_t>(kept_fg));
            const bool keep_bg = kept_bg >= 0 && (group.a == static_cast<uint32_t>(kept_bg) ||
                                                  group.b == static_cast<uint32_t>(kept_bg));
            if (keep_fg || keep_bg) {
                const auto k = static_cast<uint32_t>(keep_fg ? kept_fg : kept_bg);
                const uint32_t other = group.a == k ? group.b : group.a;
                const uint32_t cost = move_cost(changed_[place], fit) + 3 + colour_length(colours_[other]);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_count = opens_[g];
                    best_colour = colours_[other];
                    best_is_fg = !keep_fg;
                }
            }
            ++place;
        }
        // Else, of all the groups one new colour opens, the one that opens
        // the most cells; a new background first, as its solid cells are
        // spaces.
        for (const bool keep_fg : {true, false}) {
            const int kept = keep_fg ? kept_fg : kept_bg;
            if (best_count > 0 || kept < 0) {
                continue;
            }
            const auto k = static_cast<size_t>(kept);
            for (uint32_t n = link_start_[k] + link_next_[k]; n < link_start_[k + 1]; ++n) {
                const uint32_t g = links_[n];
                const Group& group = groups_[g];
                if (group.done) {
                    // Done for good: to the front, out of the list.
                    std::swap(links_[n], links_[link_start_[k] + link_next_[k]++]);
                    continue;
                }
                if (opens_[g] > best_count) {
                    best_count = opens_[g];
                    best_colour = colours_[group.a == k ? group.b : group.a];
                    best_is_fg = !keep_fg;
                }
            }
        }
        if (best_count > 0) {
            (best_is_fg ? want_fg_ : want_bg_) = best_colour;
            continue;
        }
        // None: both colours anew, for the first cell left in reading order
        // (a solid one needs only the background).
        while (next_changed < changed_.size() && groups_[group_of_[next_changed]].done) {
            ++next_changed;
        }
        if (next_changed == changed_.size()) {
            break;
        }
        const CellColours first = cells[changed_[next_changed]];
        want_bg_ = first.bottom;
        if (first.top != first.bottom) {
            want_fg_ = first.top;
        }
    }
}

void FrameDiffer::draw_in_reading_order(std::string& out, const std::vector<CellColours>& cells,
                                        const PictureFit& fit)
{
    for (uint32_t index : changed_) {
        const CellColours cell = cells[index];
        if (cell.top == cell.bottom) {
            // A space in the background set, a full block in the
            // foreground set, else a space in a new background.
            want_fg_ = fg_;
            want_bg_ = cell.top == fg_ ? bg_ : cell.top;
        } else {
            // Upper half in (top, bottom) or lower half in (bottom, top):
            // the one that sets fewer bytes of colour.
            const auto cost = [this](uint32_t fg, uint32_t bg) {
                return (fg == fg_ ? 0 : colour_length(fg)) + (bg == bg_ ? 0 : colour_length(bg));
            };
            const bool upper = cost(cell.top, cell.bottom) <= cost(cell.bottom, cell.top);
            want_fg_ = upper ? cell.top : cell.bottom;
            want_bg_ = upper ? cell.bottom : cell.top;
        }
        draw_cell(out, cells, fit, index);
    }
}
