/** @file random_driver.cpp  Runs a fuzz target without libFuzzer: every seed of a folder,
 *  then a bounded number of inputs made from the seeds with a fixed-seed generator: by
 *  the target's own mutator when it has one, else by flipping, cutting and growing bytes.
 *  Exit code 0 unless the target crashes (the sanitizers abort). */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) __attribute__((weak));

namespace {
std::mt19937 rng(12345);
}

/** libFuzzer's byte mutator, for a target's own mutator to fall back on. */
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize)
{
    std::vector<uint8_t> input(data, data + size);
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 4) {
        case 0:
            if (!input.empty()) input[rng() % input.size()] = static_cast<uint8_t>(rng());
            break;
        case 1:
            if (!input.empty()) input.resize(rng() % input.size());
            break;
        case 2: input.push_back(static_cast<uint8_t>(rng())); break;
        default:
            if (!input.empty())
                input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
    }
    const size_t n = std::min(input.size(), maxSize);
    std::copy(input.begin(), input.begin() + static_cast<long>(n), data);
    return n;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> seeds;
    if (std::filesystem::is_directory(argv[1]))
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
    if (seeds.empty()) seeds.emplace_back();
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());

    const long runs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000;
    for (long i = 0; i < runs; ++i) {
        std::vector<uint8_t> input = seeds[rng() % seeds.size()];
        const size_t maxSize = std::max<size_t>(4096, input.size() * 2);
        const size_t size = input.size();
        input.resize(maxSize);
        input.resize(LLVMFuzzerCustomMutator != nullptr
                         ? LLVMFuzzerCustomMutator(input.data(), size, maxSize, rng())
                         : LLVMFuzzerMutate(input.data(), size, maxSize));
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %ld random inputs ran\n", seeds.size(), runs);
    return 0;
}
