// CText append, find, replace and format on settings-sized texts, beside std::string doing the
// same; scripts/bench-text.sh prints the search and format figures beside these floors.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "CText.h"

namespace {

const int smallest = 128;
const int largest = 16 << 10;
// The longest formatted text, to show that formatting stays linear well past settings sizes.
const int longest = 256 << 10;

// A settings-like text of about size bytes: "keyN=value N\r\n" lines.
std::string SettingsText(int size) {
    std::string text;
    for (int n = 0; static_cast<int>(text.size()) < size; ++n)
        text += "key" + std::to_string(n) + "=value " + std::to_string(n) + "\r\n";
    text.resize(size);
    return text;
}

// A format of size bytes (a multiple of 32) made of 32-byte units, each with one
// %d and then one %s, so that every 1024 bytes take the 32 pairs of PairArguments.
std::string FormatOfSize(int size) {
    const std::string unit = "count=%d, name=%s, more text..\r\n";
    std::string format;
    while (static_cast<int>(format.size()) < size)
        format += unit;
    return format;
}

#define PairArguments                                                                              \
    1, "alpha", 2, "beta", 3, "gamma", 4, "delta", 5, "epsilon", 6, "zeta", 7, "eta", 8, "theta",  \
        9, "iota", 10, "kappa", 11, "lambda", 12, "mu", 13, "nu", 14, "xi", 15, "omicron", 16,     \
        "pi", 17, "rho", 18, "sigma", 19, "tau", 20, "upsilon", 21, "phi", 22, "chi", 23, "psi",   \
        24, "omega", 25, "a", 26, "b", 27, "c", 28, "d", 29, "e", 30, "f", 31, "g", 32, "h"

void CTextAppend(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CText text;
        for (int i = 0; i < size; i += 16)
            text.Append("0123456789abcdef", 16);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetComplexityN(size);
}

void StringAppend(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < size; i += 16)
            text.append("0123456789abcdef", 16);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(size);
}

// The text searched: settings lines with the needles at the end, so that the whole text
// is searched. The first byte of JAVA_HOME occurs nowhere before it, in either case; the
// first byte of value_home starts a word on every line, so that most lines hold a place
// where the rest of the needle has to be compared.
std::string SearchedText(int size) {
    return SettingsText(size) + "JAVA_HOME=value_home";
}

void CTextFind(benchmark::State& state, const char* needle, bool matchCase) {
    const int size = static_cast<int>(state.range(0));
    CText text(SearchedText(size).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Find(needle, 0, matchCase));
    state.SetComplexityN(size);
}

// The floor of both cases: an exact search of the needle as it stands in the text.
void StringFind(benchmark::State& state, const char* needle) {
    const int size = static_cast<int>(state.range(0));
    std::string text = SearchedText(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(text.find(needle));
    state.SetComplexityN(size);
}

// Every line holds one "=" (about one occurrence per 14 bytes), replaced by " = ".
void CTextReplaceAll(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string original = SettingsText(size);
    for (auto _ : state) {
        CText text(original.c_str());
        text.Replace("=", " = ");
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetComplexityN(size);
}

void StringReplaceAll(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string original = SettingsText(size);
    for (auto _ : state) {
        std::string text = original;
        for (size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 3))
            text.replace(at, 1, " = ");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(size);
}

// One occurrence in the middle: the cost of one Erase and one Insert on the whole text.
void CTextReplaceOne(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string original = SettingsText(size / 2) + "@HOME@" + SettingsText(size / 2);
    for (auto _ : state) {
        CText text(original.c_str());
        text.Replace("@HOME@", "C:\\Program Files\\Vornat", 0, 1);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetComplexityN(size);
}

void StringReplaceOne(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string original = SettingsText(size / 2) + "@HOME@" + SettingsText(size / 2);
    for (auto _ : state) {
        std::string text = original;
        text.replace(text.find("@HOME@"), 6, "C:\\Program Files\\Vornat");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(size);
}

// The format is given in 1024-byte pieces, the size of a formatted message, each
// appended to the same text, which grows once per piece to fit it exactly. The floor is
// StringFormat, the same text built with snprintf and std::string; both should take
// the same time per byte at every length.
void CTextFormat(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string format = FormatOfSize(size);
    for (auto _ : state) {
        CText text;
        for (size_t at = 0; at < format.size(); at += 1024)
            FormatText(&text, format.substr(at, 1024).c_str(), PairArguments);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetComplexityN(size);
}

void StringFormat(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string format = FormatOfSize(size);
    for (auto _ : state) {
        std::string text;
        char buffer[2048];
        for (size_t at = 0; at < format.size(); at += 1024) {
            int n = std::snprintf(buffer, sizeof buffer, format.substr(at, 1024).c_str(),
                                  PairArguments);
            text.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(size);
}

// A whole settings-sized format at once, to show how one call grows with its length.
void CTextFormatOneCall(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    std::string format;
    while (static_cast<int>(format.size()) < size)
        format += "count=%d, more text in the line\r\n";
    for (auto _ : state) {
        CText text;
        FormatText(&text, format.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
                   38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                   58, 59, 60, 61, 62, 63, 64);
        benchmark::DoNotOptimize(text.CStr());
    }
    state.SetComplexityN(size);
}

} // namespace

// Settings sizes, 128 bytes to 16 KiB.
void SettingsSizes(benchmark::internal::Benchmark* family) {
    family->RangeMultiplier(4)->Range(smallest, largest)->Complexity();
}

// 1 KiB to 256 KiB, held to a linear fit.
void LongSizes(benchmark::internal::Benchmark* family) {
    family->RangeMultiplier(4)->Range(1 << 10, longest)->Complexity(benchmark::oN);
}

BENCHMARK(CTextAppend)->Apply(SettingsSizes);
BENCHMARK(StringAppend)->Apply(SettingsSizes);
BENCHMARK_CAPTURE(CTextFind, matchCase, "JAVA_HOME", true)->Apply(SettingsSizes);
BENCHMARK_CAPTURE(CTextFind, anyCase, "java_home", false)->Apply(SettingsSizes);
BENCHMARK_CAPTURE(StringFind, rareFirstByte, "JAVA_HOME")->Apply(SettingsSizes);
BENCHMARK_CAPTURE(CTextFind, matchCaseFrequentFirstByte, "value_home", true)->Apply(SettingsSizes);
BENCHMARK_CAPTURE(CTextFind, anyCaseFrequentFirstByte, "VALUE_HOME", false)->Apply(SettingsSizes);
BENCHMARK_CAPTURE(StringFind, frequentFirstByte, "value_home")->Apply(SettingsSizes);
BENCHMARK(CTextReplaceAll)->Apply(SettingsSizes);
BENCHMARK(StringReplaceAll)->Apply(SettingsSizes);
BENCHMARK(CTextReplaceOne)->Apply(SettingsSizes);
BENCHMARK(StringReplaceOne)->Apply(SettingsSizes);
BENCHMARK(CTextFormat)->Apply(LongSizes);
BENCHMARK(StringFormat)->Apply(LongSizes);
BENCHMARK(CTextFormatOneCall)->RangeMultiplier(4)->Range(smallest, 2048)->Complexity();

BENCHMARK_MAIN();
