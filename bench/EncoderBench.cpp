// EncodeCharRefs against a plain copy of as many bytes as it writes, and the largest request the
// main window can send (three fields of 300 bytes, both switches on).
#include "encoder/Encoder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(byte(random));
    return text;
}

const std::string& MiB()
{
    static const std::string text = RandomBytes(1 << 20, 1);
    return text;
}

void BM_EncodeCharRefs(benchmark::State& state)
{
    const std::string& text = MiB();
    std::size_t outputSize = 0;
    for (auto _ : state)
    {
        std::string encoded = tarnwerk::EncodeCharRefs(text);
        outputSize = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
        benchmark::ClobberMemory();
    }
    // bytes_per_second counts the bytes written, as for the copy below; in_bytes_per_second the input.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * outputSize));
    state.counters["in_bytes_per_second"] = benchmark::Counter(
        static_cast<double>(text.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeCharRefs)->Unit(benchmark::kMicrosecond);

// As many bytes as EncodeCharRefs writes for the MiB above, copied with memcpy into a buffer made once.
void BM_MemcpyOutputSized(benchmark::State& state)
{
    const std::size_t size = tarnwerk::EncodeCharRefs(MiB()).size();
    const std::string source = RandomBytes(size, 2);
    std::vector<char> target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_MemcpyOutputSized)->Unit(benchmark::kMicrosecond);

void BM_EncodeLargestRequest(benchmark::State& state)
{
    const tarnwerk::EncodeRequest request{RandomBytes(300, 3), true, RandomBytes(300, 4), true, RandomBytes(300, 5)};
    for (auto _ : state)
    {
        tarnwerk::EncodeResult result = tarnwerk::Encode(request);
        benchmark::DoNotOptimize(result.LinkText.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 900));
}
BENCHMARK(BM_EncodeLargestRequest);

} // namespace

BENCHMARK_MAIN();
