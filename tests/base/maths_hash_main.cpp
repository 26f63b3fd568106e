/** @file maths_hash_main.cpp  Prints the hashes of maths::sin, cos and atan2 over the fixed
 *  input set (and where sinCos differs from sin and cos) and exits with 1 when they differ
 *  from kExpectedHashes. Built natively and with
 *  Emscripten by wasm_check.sh, to show that both give the same bits. */
#include "maths_hash.h"

#include <cinttypes>
#include <cstdio>

int main()
{
    const mathshash::Hashes h = mathshash::computeHashes(mathshash::kHashSetSize);
    std::printf("sin %016" PRIx64 " cos %016" PRIx64 " atan2 %016" PRIx64 " over %" PRIu64
                " arguments and %" PRIu64 " pairs; sinCos differs at %" PRIu64 "\n",
                h.sin, h.cos, h.atan2, h.arguments, h.pairs, h.sinCosDiffering);
    const bool same = h == mathshash::kExpectedHashes;
    std::printf("%s\n", same ? "same as expected" : "DIFFERENT from the expected hashes");
    return same ? 0 : 1;
}
