// Drawing grouped by colour, as few bytes as it can: colour codes are the
// most of it, so the changed cells are drawn grouped by their pair of
// colours rather than in reading order: each group is drawn with the
// colours already set, by whichever half block (or a space or full block
// for a solid cell) puts them in the right halves, and the next group is one
// that keeps one of the two colours set, near the cursor where it can. No
// colour is set to what it already is. Cursor moves are the shortest of
// absolute and relative ones, or writing the cells in between again where
// that is shorter. Only for a terminal with synchronized output, where the
// order of drawing is not seen.
#include <algorithm>
#include <cstddef>

#include "hosts/terminal/picture/blocks/cursor_moves.h"
#include "hosts/terminal/picture/blocks/frame_differ.h"

namespace {

constexpr int nearby_limit = 8;

size_t slot_of(uint32_t colour, size_t slots)
{
    return static_cast<size_t>((colour * 0x9E3779B1u) >> 7) & (slots - 1);
}


}  // namespace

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

uint32_t FrameDiffer::move_cost(uint32_t index, const PicturePlacement& fit) const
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
void FrameDiffer::draw_group(std::string& out, const std::vector<CellColours>& cells, const PicturePlacement& fit, int g)
{
    batch_.clear();
    Group& group = groups_[static_cast<size_t>(g)];
    const int extra[] = {g, solid_group_[group.a], solid_group_[group.b]};
    for (int e : extra) {
        if (e < 0 || groups_[static_cast<size_t>(e)].done) {
            continue;
        }
        Group& drawn = groups_[static_cast<size_t>(e)];
        const auto from = order_.begin() + static_cast<std::ptrdiff_t>(drawn.first);
        batch_.insert(batch_.end(), from, from + static_cast<std::ptrdiff_t>(drawn.count));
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

void FrameDiffer::draw_by_colour(std::string& out, const std::vector<CellColours>& cells, const PicturePlacement& fit)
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
