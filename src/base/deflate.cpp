/** @file deflate.cpp  zlib streams. Unpacking is stb's (Debian's libstb-dev headers,
 *  compiled here so that every platform, the browser included, has the same code).
 *  Packing is our own encoder with Huffman codes made for the data (deflate's "dynamic"
 *  blocks): a replay is mostly one byte a pass drawn from a handful of values (the
 *  milliseconds between frames), which codes made for it pack into two or three bits,
 *  where stb's encoder, with deflate's fixed codes only, spends eight. Every stream it
 *  writes is unpacked again before it is used; stb's encoder stands in should that ever
 *  fail, and for small data, where deflate's fixed codes can be smaller than a table of
 *  codes made for the data, the smaller of the two streams is kept. */
#include "base/deflate.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace {

constexpr int kStbQuality = 64; // stb's matcher: longer chains find more of a replay's repeats

// --- deflate's tables (RFC 1951, 3.2.5) -----------------------------------------------

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
/** The order in which the code lengths of the code-length code are written. */
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr int kLiteralCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kEndOfBlock = 256;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kWindow = 32768;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 64;
/** A match this long ends the search at its place. */
constexpr int kNiceMatch = 128;
/** Below this many bytes stb's fixed codes can be the smaller stream (they need no table
 *  of codes): both are tried. Above, our stream is used as it is, once it unpacks. */
constexpr size_t kTryStbBelow = 4096;
/** A block ends after this many symbols, so that its codes follow the data's changes. */
constexpr size_t kBlockSymbols = 16384;

/** Bits into bytes, lowest bit first, as deflate packs them. */
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
    void put(uint32_t value, int count)
    {
        bits_ |= static_cast<uint64_t>(value) << count_;
        count_ += count;
        while (count_ >= 8) {
            out_->push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    /** A Huffman code: its bits go out from the highest one down. */
    void putCode(uint32_t code, int length)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        put(reversed, length);
    }
    void flush()
    {
        if (count_ > 0) out_->push_back(static_cast<uint8_t>(bits_));
        bits_ = 0;
        count_ = 0;
    }

  private:
    std::vector<uint8_t>* out_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

/** One symbol of the LZ77 pass: a literal byte (distance 0) or a match. */
struct Symbol {
    uint16_t literalOrLength;
    uint16_t distance;
};

int lengthCode(int length)
{
    int code = 28;
    while (kLengthBase[code] > length)
        --code;
    return code;
}

int distanceCode(int distance)
{
    int code = 29;
    while (kDistanceBase[code] > distance)
        --code;
    return code;
}

/** LZ77 with hash chains over a 32 KB window, greedy: the longest match at each place. */
std::vector<Symbol> findMatches(const uint8_t* data, size_t size)
{
    std::vector<Symbol> symbols;
    symbols.reserve(size / 2 + 16);
    std::vector<int32_t> head(size_t{1} << kHashBits, -1);
    std::vector<int32_t> previous(size, -1);
    auto hashAt = [data](size_t i) {
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 |
                           static_cast<uint32_t>(data[i + 1]) << 8 | data[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        if (i + kMinMatch > size) return;
        const uint32_t h = hashAt(i);
        previous[i] = head[h];
        head[h] = static_cast<int32_t>(i);
    };
    size_t i = 0;
    while (i < size) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + kMinMatch <= size) {
            const size_t limit = std::min<size_t>(kMaxMatch, size - i);
            int32_t candidate = head[hashAt(i)];
            for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
                const size_t distance = i - static_cast<size_t>(candidate);
                if (distance > kWindow) break;
                size_t length = 0;
                const uint8_t* earlier = data + candidate;
                while (length < limit && earlier[length] == data[i + length])
                    ++length;
                if (static_cast<int>(length) > bestLength) {
                    bestLength = static_cast<int>(length);
                    bestDistance = static_cast<int>(distance);
                    if (length == limit || bestLength >= kNiceMatch) break;
                }
                candidate = previous[candidate];
            }
        }
        if (bestLength >= kMinMatch) {
            symbols.push_back(
                {static_cast<uint16_t>(bestLength), static_cast<uint16_t>(bestDistance)});
            for (int k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
        } else {
            symbols.push_back({data[i], 0});
            insert(i);
            ++i;
        }
    }
    return symbols;
}

/** Huffman code lengths for `freq`, none longer than `limit`; symbols of frequency 0 get
 *  no code. While the code is too deep the frequencies are halved (kept above 0) and the
 *  code made again, which ends: equal frequencies give a code of even depth. */
std::vector<int> codeLengths(std::vector<uint32_t> freq, int limit)
{
    const size_t n = freq.size();
    std::vector<int> lengths(n, 0);
    for (;;) {
        struct Node {
            uint64_t weight;
            int left, right; // children; -1 for a leaf
            int symbol;
        };
        std::vector<Node> nodes;
        nodes.reserve(2 * n);
        for (size_t s = 0; s < n; ++s)
            if (freq[s] > 0) nodes.push_back({freq[s], -1, -1, static_cast<int>(s)});
        std::fill(lengths.begin(), lengths.end(), 0);
        if (nodes.empty()) return lengths;
        if (nodes.size() == 1) {
            lengths[static_cast<size_t>(nodes[0].symbol)] = 1;
            return lengths;
        }
        // The two lightest trees merge until one is left: the leaves sorted by weight
        // (ties by symbol, so the code is the same on every machine) and the merged trees,
        // which come out in order of weight, are two queues whose fronts are the lightest.
        const size_t leaves = nodes.size();
        std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
            return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
        });
        size_t nextLeaf = 0;
        size_t nextMerged = leaves;
        auto takeLightest = [&]() {
            if (nextLeaf < leaves &&
                (nextMerged >= nodes.size() || nodes[nextLeaf].weight <= nodes[nextMerged].weight))
                return static_cast<int>(nextLeaf++);
            return static_cast<int>(nextMerged++);
        };
        for (size_t merges = 0; merges + 1 < leaves; ++merges) {
            const int a = takeLightest();
            const int b = takeLightest();
            nodes.push_back({nodes[a].weight + nodes[b].weight, a, b, -1});
        }
        // Depths from the root (the last tree made) down.
        int deepest = 0;
        std::vector<std::pair<int, int>> stack{{static_cast<int>(nodes.size()) - 1, 0}};
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            if (nodes[node].left < 0) {
                lengths[static_cast<size_t>(nodes[node].symbol)] = depth;
                deepest = std::max(deepest, depth);
            } else {
                stack.push_back({nodes[node].left, depth + 1});
                stack.push_back({nodes[node].right, depth + 1});
            }
        }
        if (deepest <= limit) return lengths;
        for (uint32_t& f : freq)
            if (f > 0) f = (f + 1) / 2;
    }
}

/** Canonical codes for the lengths (RFC 1951, 3.2.2). */
std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths)
{
    std::array<uint32_t, 16> count{};
    for (const int l : lengths)
        if (l > 0) ++count[static_cast<size_t>(l)];
    std::array<uint32_t, 16> next{};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[static_cast<size_t>(bits - 1)]) << 1;
        next[static_cast<size_t>(bits)] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] > 0) codes[s] = next[static_cast<size_t>(lengths[s])]++;
    return codes;
}

/** The code lengths of both codes, run-length coded with deflate's symbols 16-18:
 *  (symbol, extra bits value). */
std::vector<std::pair<int, int>> runLengths(const std::vector<int>& all)
{
    std::vector<std::pair<int, int>> out;
    size_t i = 0;
    while (i < all.size()) {
        const int value = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == value)
            ++run;
        size_t left = run;
        if (value == 0) {
            while (left >= 11) {
                const size_t take = std::min<size_t>(left, 138);
                out.push_back({18, static_cast<int>(take - 11)});
                left -= take;
            }
            if (left >= 3) {
                out.push_back({17, static_cast<int>(left - 3)});
                left = 0;
            }
        } else {
            out.push_back({value, 0});
            --left;
            while (left >= 3) {
                const size_t take = std::min<size_t>(left, 6);
                out.push_back({16, static_cast<int>(take - 3)});
                left -= take;
            }
        }
        for (; left > 0; --left)
            out.push_back({value, 0});
        i += run;
    }
    return out;
}

/** One block with codes made for its symbols. */
void writeBlock(BitWriter* bits, const Symbol* symbols, size_t count, bool last)
{
    std::vector<uint32_t> literalFreq(kLiteralCodes, 0);
    std::vector<uint32_t> distanceFreq(kDistanceCodes, 0);
    for (size_t k = 0; k < count; ++k) {
        const Symbol& s = symbols[k];
        if (s.distance == 0) {
            ++literalFreq[s.literalOrLength];
        } else {
            ++literalFreq[257 + static_cast<size_t>(lengthCode(s.literalOrLength))];
            ++distanceFreq[static_cast<size_t>(distanceCode(s.distance))];
        }
    }
    literalFreq[kEndOfBlock] = 1;
    // Every decoder takes a code of two symbols or more; a code of one is not complete.
    if (std::count_if(distanceFreq.begin(), distanceFreq.end(), [](uint32_t f) { return f > 0; }) <
        2) {
        distanceFreq[0] = std::max(distanceFreq[0], 1u);
        distanceFreq[1] = std::max(distanceFreq[1], 1u);
    }
    if (std::count_if(literalFreq.begin(), literalFreq.end(), [](uint32_t f) { return f > 0; }) < 2)
        literalFreq[0] = std::max(literalFreq[0], 1u);

    const std::vector<int> literalLengths = codeLengths(literalFreq, 15);
    const std::vector<int> distanceLengths = codeLengths(distanceFreq, 15);
    int literalCount = kLiteralCodes;
    while (literalCount > 257 && literalLengths[static_cast<size_t>(literalCount - 1)] == 0)
        --literalCount;
    int distanceCount = kDistanceCodes;
    while (distanceCount > 1 && distanceLengths[static_cast<size_t>(distanceCount - 1)] == 0)
        --distanceCount;

    std::vector<int> all(literalLengths.begin(), literalLengths.begin() + literalCount);
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.begin() + distanceCount);
    const std::vector<std::pair<int, int>> runs = runLengths(all);
    std::vector<uint32_t> lengthFreq(19, 0);
    for (const auto& r : runs)
        ++lengthFreq[static_cast<size_t>(r.first)];
    const std::vector<int> lengthLengths = codeLengths(lengthFreq, 7);
    const std::vector<uint32_t> lengthCodes = canonicalCodes(lengthLengths);
    int lengthCount = 19;
    while (lengthCount > 4 &&
           lengthLengths[static_cast<size_t>(kCodeLengthOrder[lengthCount - 1])] == 0)
        --lengthCount;

    bits->put(last ? 1 : 0, 1);
    bits->put(2, 2); // dynamic Huffman codes
    bits->put(static_cast<uint32_t>(literalCount - 257), 5);
    bits->put(static_cast<uint32_t>(distanceCount - 1), 5);
    bits->put(static_cast<uint32_t>(lengthCount - 4), 4);
    for (int k = 0; k < lengthCount; ++k)
        bits->put(static_cast<uint32_t>(lengthLengths[static_cast<size_t>(kCodeLengthOrder[k])]),
                  3);
    for (const auto& [symbol, extra] : runs) {
        bits->putCode(lengthCodes[static_cast<size_t>(symbol)],
                      lengthLengths[static_cast<size_t>(symbol)]);
        if (symbol == 16) bits->put(static_cast<uint32_t>(extra), 2);
        if (symbol == 17) bits->put(static_cast<uint32_t>(extra), 3);
        if (symbol == 18) bits->put(static_cast<uint32_t>(extra), 7);
    }

    const std::vector<uint32_t> literalCodes = canonicalCodes(literalLengths);
    const std::vector<uint32_t> distanceCodes = canonicalCodes(distanceLengths);
    for (size_t k = 0; k < count; ++k) {
        const Symbol& s = symbols[k];
        if (s.distance == 0) {
            bits->putCode(literalCodes[s.literalOrLength], literalLengths[s.literalOrLength]);
            continue;
        }
        const int lc = lengthCode(s.literalOrLength);
        const size_t ls = 257 + static_cast<size_t>(lc);
        bits->putCode(literalCodes[ls], literalLengths[ls]);
        bits->put(static_cast<uint32_t>(s.literalOrLength - kLengthBase[lc]), kLengthExtra[lc]);
        const int dc = distanceCode(s.distance);
        bits->putCode(distanceCodes[static_cast<size_t>(dc)],
                      distanceLengths[static_cast<size_t>(dc)]);
        bits->put(static_cast<uint32_t>(s.distance - kDistanceBase[dc]), kDistanceExtra[dc]);
    }
    bits->putCode(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

uint32_t adler32(const uint8_t* data, size_t size)
{
    uint32_t a = 1;
    uint32_t b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

void putAdler(std::vector<uint8_t>* out, uint32_t adler)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(adler >> shift));
}

std::vector<uint8_t> stbDeflate(const uint8_t* data, size_t size)
{
    int packedSize = 0;
    unsigned char* packed = stbi_zlib_compress(const_cast<unsigned char*>(data),
                                               static_cast<int>(size), &packedSize, kStbQuality);
    if (packed == nullptr) return {};
    std::vector<uint8_t> out(packed, packed + packedSize);
    STBIW_FREE(packed);
    return out;
}

bool unpacksTo(const std::vector<uint8_t>& packed, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> back;
    return inflateBytes(packed.data(), packed.size(), size, &back) &&
           (size == 0 || std::memcmp(back.data(), data, size) == 0);
}

} // namespace

std::vector<uint8_t> deflateDynamic(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out{0x78, 0xDA}; // deflate, 32 KB window, the best packing
    const std::vector<Symbol> symbols = findMatches(data, size);
    BitWriter bits(&out);
    size_t start = 0;
    do {
        const size_t count = std::min(kBlockSymbols, symbols.size() - start);
        writeBlock(&bits, symbols.data() + start, count, start + count == symbols.size());
        start += count;
    } while (start < symbols.size());
    bits.flush();
    putAdler(&out, adler32(data, size));
    return out;
}

std::vector<uint8_t> deflateBytes(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX)) return {};
    std::vector<uint8_t> own = deflateDynamic(data, size);
    const bool ownGood = unpacksTo(own, data, size);
    if (ownGood && size > kTryStbBelow) return own;
    // stb writes no block at all for nothing: its stream counts only once it unpacks.
    std::vector<uint8_t> stb = stbDeflate(data, size);
    const bool stbGood = !stb.empty() && unpacksTo(stb, data, size);
    if (ownGood && (!stbGood || own.size() <= stb.size())) return own;
    if (stbGood) return stb;
    return {};
}

bool inflateBytes(const uint8_t* data, size_t size, size_t expectedSize, std::vector<uint8_t>* out)
{
    out->clear();
    if (size > static_cast<size_t>(INT_MAX) || expectedSize > static_cast<size_t>(INT_MAX))
        return false;
    // One byte more than expected, so that a stream that gives more is told apart.
    out->resize(expectedSize + 1);
    const int got =
        stbi_zlib_decode_buffer(reinterpret_cast<char*>(out->data()), static_cast<int>(out->size()),
                                reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (got < 0 || static_cast<size_t>(got) != expectedSize) {
        out->clear();
        return false;
    }
    out->resize(expectedSize);
    return true;
}
