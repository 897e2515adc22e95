// The keyboard filter on the virtual PC, driven directly: a small program
// installs and removes the filter and sends keyboard bytes in between; each
// platform operation it calls lets the pending keyboard interrupts in.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "fresh_program.h"
#include "keyboard/keyboard_filter.h"
#include "keyboard_controller.h"
#include "platform/pc.h"
#include "platform/virtual_pc/virtual_pc.h"
#include "virtual_pc_machine.h"

namespace {

enum class Action { send, install, remove, disable_interrupts, install_recorder };

struct Step {
    Action action;
    std::vector<uint8_t> bytes = {};  // for send
};

// What a send step saw once its bytes had been delivered.
struct Observed {
    bool interrupts_enabled_before = false;  // as the step found them
    std::vector<uint8_t> keys;               // scan codes of the keys filed, taken out in order
    uint8_t shift_flags = 0;
    uint64_t acknowledged = 0;  // bytes acknowledged so far
    FarPointer vector{};        // the keyboard vector
};

struct FilterRun {
    std::vector<Step> steps;
    std::vector<Observed> observed;
    std::vector<uint8_t> recorded;  // bytes the recording handler was entered with
};

FilterRun* current_run = nullptr;

// A keyboard handler that stands in for whatever was installed before the
// filter: it notes the byte it was entered for, acknowledges it and ends the
// interrupt.
void recording_handler()
{
    current_run->recorded.push_back(read_scan_code());
    const uint8_t port = read_system_control_port();
    write_system_control_port(static_cast<uint8_t>(port | 0x80));
    write_system_control_port(port);
    end_of_interrupt();
}

void install_recorder()
{
    disable_interrupts();
    const FarPointer recorder = interrupt_handler_address(recording_handler);
    write_keyboard_vector_offset(recorder.offset);
    write_keyboard_vector_segment(recorder.segment);
    enable_interrupts();
}

void send_and_observe(VirtualPcMachine& pc, const std::vector<uint8_t>& bytes)
{
    Observed seen;
    seen.interrupts_enabled_before = pc.interrupts_enabled();
    for (const uint8_t byte : bytes) {
        pc.keyboard_send(byte);
    }
    while (key_waiting()) {
        seen.keys.push_back(static_cast<uint8_t>(read_key() >> 8));
    }
    seen.shift_flags = pc.bios_shift_flags();
    seen.acknowledged = pc.keyboard().acknowledged_count();
    seen.vector = pc.vector(0x09);
    current_run->observed.push_back(std::move(seen));
}

// The program under test. It ends by terminating, which leaves its frame by
// a jump, so everything it keeps lives in current_run.
void filter_program()
{
    VirtualPcMachine& pc = VirtualPcMachine::active();
    for (const Step& step : current_run->steps) {
        switch (step.action) {
        case Action::send: send_and_observe(pc, step.bytes); break;
        case Action::install: install_keyboard_filter(); break;
        case Action::remove: remove_keyboard_filter(); break;
        case Action::disable_interrupts: disable_interrupts(); break;
        case Action::install_recorder: install_recorder(); break;
        }
    }
    terminate_program(0);
}

struct Machine {
    std::unique_ptr<VirtualPc> pc = std::make_unique<VirtualPc>();
    MachineEvents events;
};

// Runs the steps on a fresh machine and program.
VirtualPc::Outcome run_steps(Machine& machine, FilterRun& run)
{
    fresh_program();
    current_run = &run;
    const VirtualPc::Outcome outcome = machine.pc->run(machine.events, filter_program);
    current_run = nullptr;
    return outcome;
}

void expect_clean_end(const VirtualPc::Outcome& outcome, VirtualPc& pc)
{
    EXPECT_TRUE(outcome.terminated) << outcome.halt_reason;
    EXPECT_TRUE(VirtualPcMachine::of(pc).keyboard().idle()) << "the keyboard controller holds an unfinished byte";
}

struct FilterCase {
    const char* name;
    std::vector<uint8_t> bytes;  // sent while the filter is installed
    // The bytes that reach the previous handler, which are also the scan
    // codes of the keys that reach the BIOS buffer.
    std::vector<uint8_t> passed_on;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class FilterWhileInstalled : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterWhileInstalled, OnlyEscPressesReachTheBiosAndEveryByteIsAcknowledged)
{
    const FilterCase& c = GetParam();
    const std::vector<uint8_t> letter_a = {0x1E, 0x9E};
    FilterRun run{{{Action::install}, {Action::send, c.bytes}, {Action::remove}, {Action::send, letter_a}}, {}, {}};
    Machine machine;
    const VirtualPc::Outcome outcome = run_steps(machine, run);

    expect_clean_end(outcome, *machine.pc);
    ASSERT_EQ(run.observed.size(), 2u);
    const Observed& installed = run.observed[0];
    EXPECT_EQ(installed.keys, c.passed_on);
    EXPECT_EQ(installed.acknowledged, c.bytes.size());
    EXPECT_EQ(installed.shift_flags, 0) << "a shift or lock key reached the BIOS";
    EXPECT_EQ(machine.pc->ctrl_alt_del_presses(), 0u);
    // After removal every key reaches the BIOS again.
    const Observed& removed = run.observed[1];
    EXPECT_EQ(removed.keys, std::vector<uint8_t>{0x1E});
    EXPECT_EQ(removed.acknowledged, c.bytes.size() + letter_a.size());
}

const FilterCase filter_cases[] = {
    {"esc_press_and_release", {0x01, 0x81}, {0x01}},
    {"esc_typematic_repeats", {0x01, 0x01, 0x01, 0x81}, {0x01, 0x01, 0x01}},
    {"esc_release", {0x81}, {}},
    {"letter", {0x1E, 0x9E}, {}},
    {"shift_ctrl_alt_pressed", {0x2A, 0x1D, 0x38}, {}},
    {"caps_lock", {0x3A, 0xBA}, {}},
    {"e0_cursor_up", {0xE0, 0x48, 0xE0, 0xC8}, {}},
    {"e0_print_screen", {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}, {}},
    {"e1_pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
    {"ctrl_break", {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}, {}},
    {"command_reply", {0xFA}, {}},
    {"ctrl_alt_del", {0x1D, 0x38, 0x53, 0xD3, 0xB8, 0x9D}, {}},
    {"ctrl_alt_grey_del", {0x1D, 0x38, 0xE0, 0x53, 0xE0, 0xD3, 0xB8, 0x9D}, {}},
};

TEST_P(FilterWhileInstalled, ThePreviousHandlerIsEnteredOnlyForEscPresses)
{
    // Any handler may be the previous one; this one shows every byte that
    // reaches it, whether or not it would file a key for it.
    const FilterCase& c = GetParam();
    FilterRun run{{{Action::install_recorder}, {Action::install}, {Action::send, c.bytes}, {Action::remove}}, {}, {}};
    Machine machine;
    const VirtualPc::Outcome outcome = run_steps(machine, run);

    expect_clean_end(outcome, *machine.pc);
    EXPECT_EQ(run.recorded, c.passed_on);
    EXPECT_EQ(VirtualPcMachine::of(*machine.pc).keyboard().acknowledged_count(), c.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Bytes, FilterWhileInstalled, testing::ValuesIn(filter_cases), CaseName());

TEST(KeyboardFilter, CtrlAltDelDroppedWhileInstalledReachesTheBiosAfterRemoval)
{
    const std::vector<uint8_t> ctrl_alt_del = {0x1D, 0x38, 0x53, 0xD3, 0xB8, 0x9D};
    FilterRun run{
        {{Action::install}, {Action::send, ctrl_alt_del}, {Action::remove}, {Action::send, ctrl_alt_del}}, {}, {}};
    Machine machine;
    const VirtualPc::Outcome outcome = run_steps(machine, run);

    expect_clean_end(outcome, *machine.pc);
    EXPECT_EQ(machine.pc->ctrl_alt_del_presses(), 1u);
    EXPECT_EQ(VirtualPcMachine::of(*machine.pc).keyboard().acknowledged_count(), 2 * ctrl_alt_del.size());
}

struct HeldKey {
    const char* name;
    uint8_t make;
    uint8_t release;
    uint8_t shift_flag;  // its bit at 40:17
};

void PrintTo(const HeldKey& c, std::ostream* out)
{
    *out << c.name;
}

class KeyHeldAtInstall : public testing::TestWithParam<HeldKey> {};

TEST_P(KeyHeldAtInstall, StillCountsAsHeldAfterRemovalUntilItsNextRelease)
{
    const HeldKey& key = GetParam();
    FilterRun run{{{Action::send, {key.make}},
                   {Action::install},
                   {Action::send, {key.release}},
                   {Action::remove},
                   {Action::send, {}},
                   {Action::send, {key.release}}},
                  {},
                  {}};
    Machine machine;
    const VirtualPc::Outcome outcome = run_steps(machine, run);

    expect_clean_end(outcome, *machine.pc);
    ASSERT_EQ(run.observed.size(), 4u);
    EXPECT_EQ(run.observed[0].shift_flags, key.shift_flag) << "pressed before install";
    EXPECT_EQ(run.observed[1].shift_flags, key.shift_flag) << "released while installed";
    EXPECT_EQ(run.observed[2].shift_flags, key.shift_flag) << "after removal";
    EXPECT_EQ(run.observed[3].shift_flags, 0) << "released after removal";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyHeldAtInstall,
                         testing::Values(HeldKey{"left_shift", 0x2A, 0xAA, 0x02},
                                         HeldKey{"right_shift", 0x36, 0xB6, 0x01},
                                         HeldKey{"ctrl", 0x1D, 0x9D, 0x04}, HeldKey{"alt", 0x38, 0xB8, 0x08}),
                         CaseName());

// Every word written to the vector table, with what the machine and the
// filter's saved pointer held at that moment. A keyboard byte arrives right
// after the first word of each change.
struct VectorWrite {
    uint32_t address;
    uint16_t value;
    bool interrupts_enabled;
    FarPointer saved;
};

struct VectorWatch {
    std::vector<VectorWrite> writes;
    std::vector<uint8_t> arriving;  // one byte after writes 1 and 3
};

void watch_vector(void* context, uint32_t address, uint16_t value)
{
    VectorWatch& watch = *static_cast<VectorWatch*>(context);
    VirtualPcMachine& pc = VirtualPcMachine::active();
    watch.writes.push_back({address, value, pc.interrupts_enabled(), saved_keyboard_vector});
    const size_t arrival = watch.writes.size() / 2;
    if (watch.writes.size() % 2 == 1 && arrival < watch.arriving.size()) {
        pc.keyboard_send(watch.arriving[arrival]);
    }
}

class VectorChange : public testing::TestWithParam<bool> {};

TEST_P(VectorChange, IsMadeWithInterruptsDisabledAndTheSavedVectorFilledFirst)
{
    const bool disabled_at_call = GetParam();
    FilterRun run;
    if (disabled_at_call) {
        run.steps.push_back({Action::disable_interrupts});
    }
    run.steps.push_back({Action::install});
    run.steps.push_back({Action::send, {}});
    if (disabled_at_call) {
        run.steps.push_back({Action::disable_interrupts});
    }
    run.steps.push_back({Action::remove});
    run.steps.push_back({Action::send, {}});

    Machine machine;
    VectorWatch watch;
    watch.arriving = {0x1E, 0x30};  // 'a' during install, 'b' during removal
    VirtualPcMachine::of(*machine.pc).observe_vector_writes(watch_vector, &watch);
    const VirtualPc::Outcome outcome = run_steps(machine, run);

    expect_clean_end(outcome, *machine.pc);
    ASSERT_EQ(run.observed.size(), 2u);
    const FarPointer bios = VirtualPcMachine::bios_keyboard_handler;
    const FarPointer filter = run.observed[0].vector;
    EXPECT_FALSE(filter.offset == bios.offset && filter.segment == bios.segment) << "the filter was not installed";
    EXPECT_EQ(run.observed[1].vector.offset, bios.offset);
    EXPECT_EQ(run.observed[1].vector.segment, bios.segment);

    struct Expected {
        uint32_t address;
        uint16_t value;
    };
    // Offset word first, then segment word: the filter in, then the BIOS back.
    const Expected expected[] = {
        {0x24, filter.offset}, {0x26, filter.segment}, {0x24, bios.offset}, {0x26, bios.segment}};
    ASSERT_EQ(watch.writes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("vector write " + std::to_string(i));
        EXPECT_EQ(watch.writes[i].address, expected[i].address);
        EXPECT_EQ(watch.writes[i].value, expected[i].value);
        EXPECT_FALSE(watch.writes[i].interrupts_enabled);
        EXPECT_EQ(watch.writes[i].saved.offset, bios.offset);
        EXPECT_EQ(watch.writes[i].saved.segment, bios.segment);
    }

    // Interrupts are on again after each change, and the bytes that arrived
    // during them came in only afterwards: the one during install went to
    // the filter, which dropped it; the one during removal to the BIOS.
    EXPECT_TRUE(run.observed[0].interrupts_enabled_before);
    EXPECT_TRUE(run.observed[1].interrupts_enabled_before);
    EXPECT_TRUE(run.observed[0].keys.empty());
    EXPECT_EQ(run.observed[1].keys, std::vector<uint8_t>{0x30});
}

INSTANTIATE_TEST_SUITE_P(InterruptsAtTheCall, VectorChange, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& case_info) {
                             return std::string(case_info.param ? "disabled" : "enabled");
                         });

}  // namespace
