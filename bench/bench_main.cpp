// twirl-bench: Google Benchmark's table, then the time a frame of every
// benchmark that counts frames/s, and as a multiple of BM_Floor's.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The base class prints the usual table, while this class keeps each benchmark's time per frame on
// the side. The summary waits for Finalize because a ratio needs BM_Floor's time, and other
// benchmarks may have reported before it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const auto frames = run.counters.find("frames/s");
            if (frames == run.counters.end() || frames->second.value <= 0) {
                continue;
            }
            // The counter is a rate, so its inverse is the time: 50,000 frames/s gives 20,000 ns.
            // The check above keeps zero out of the division.
            const double ns = 1e9 / frames->second.value;
            const std::string name = run.run_name.str();
            // Repetitions arrive as separate iteration runs and are summed here. Of the aggregates
            // only the mean is stored; a median or deviation must not enter the sums.
            if (run.run_type == Run::RT_Iteration) {
                Time& t = iterations_[name];
                t.sum += ns;
                ++t.count;
            } else if (run.aggregate_name == "mean") {
                means_[name] = ns;
            }
            // Repetitions and aggregates share one run name, so comparing with the last entry
            // keeps a benchmark to one line as long as its runs arrive together.
            if (order_.empty() || order_.back() != name) {
                order_.push_back(name);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Zero means that BM_Floor gave no time, for instance because a filter left it out; there
        // is then nothing to divide by and no summary.
        const double floor = per_frame("BM_Floor");
        if (floor <= 0) {
            return;
        }
        std::ostream& out = GetOutputStream();
        out << "\nA frame (CPU time, from frames/s), and as a multiple of BM_Floor's:\n";
        for (const std::string& name : order_) {
            char line[160];
            // Times are held in ns: 20,000 over a floor of 16,000 prints as 20.00 us and 1.25 x.
            // snprintf cuts an overlong name short rather than overrun the line.
            snprintf(line, sizeof line, "  %-40s %10.2f us  %6.2f x floor\n", name.c_str(), per_frame(name) / 1e3,
                     per_frame(name) / floor);
            out << line;
        }
    }

private:
    struct Time {
        double sum = 0;
        int count = 0;
    };

    double per_frame(const std::string& name) const
    {
        // The reported mean comes first, since a run that reports aggregates only has no iteration
        // runs to average.
        if (const auto mean = means_.find(name); mean != means_.end()) {
            return mean->second;
        }
        if (const auto t = iterations_.find(name); t != iterations_.end() && t->second.count > 0) {
            return t->second.sum / t->second.count;
        }
        return 0;
    }

    std::map<std::string, Time> iterations_;
    std::map<std::string, double> means_;
    std::vector<std::string> order_;
};

// Colour as Google Benchmark's own console output has it: on a terminal,
// unless --benchmark_color says otherwise.
benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv)
{
    bool colour = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string flag = "--benchmark_color=";
        // Matches only at the start of the argument. Values other than those listed turn colour
        // off.
        if (argument.rfind(flag, 0) == 0) {
            const std::string value = argument.substr(flag.size());
            colour = value == "true" || value == "yes" || value == "1" || (value == "auto" && colour);
        }
    }
    return colour ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// Whether the table goes to the console; JSON and CSV stay as Google
// Benchmark writes them.
bool console_format(int argc, char** argv)
{
    const std::string flag = "--benchmark_format=";
    // Without the flag the format is console; if it is repeated, the last one counts.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(flag, 0) == 0) {
            console = argument.substr(flag.size()) == "console";
        }
    }
    return console;
}

}  // namespace

int main(int argc, char** argv)
{
    // Both flags must be read before Initialize, which removes the arguments it recognizes from
    // argv.
    const benchmark::ConsoleReporter::OutputOptions options = console_options(argc, argv);
    const bool console = console_format(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (console) {
        RatioReporter reporter(options);
        // A reporter passed in takes the place of the one --benchmark_format selects, so the other
        // formats must run without it.
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
