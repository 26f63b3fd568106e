/** @file bench_gfx2d.cpp  Cost of the 2D blitters: the full-screen copies and effects, the
 *  batches of sprite blits one play-screen frame makes, glyph runs and boxes (the memcpy of
 *  one frame to compare with is BM_Memcpy). */
#include "gfx2d/font.h"
#include "gfx2d/surface.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr size_t kFramePixels = size_t(kWidth) * kHeight;

/** A Surface with pseudo-random content that owns its pixels. */
struct BenchSurface {
    std::vector<uint16_t> storage;
    Surface surface;
    BenchSurface(int w, int h, uint32_t seed, uint16_t andMask = 0xFFFF)
        : storage(size_t(w) * size_t(h))
    {
        for (auto& p : storage) {
            seed = seed * 1103515245u + 12345u;
            p = static_cast<uint16_t>((seed >> 12) & andMask);
        }
        surface = Surface{storage.data(), w, h};
    }
    const Surface* get() const { return &surface; }
};

/** The frame the canvas draws into. */
struct BenchFrame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kFramePixels, 0x39E7);
    Canvas2D canvas;
    BenchFrame() { canvas.setDestination(pixels.data()); }
};

void BM_BlitOpaqueFullScreen(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface background(kWidth, kHeight, 1);
    for (auto _ : state) {
        frame.canvas.blitOpaque(0, 0, kWidth, kHeight, background.get(), 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFramePixels * 2));
}
BENCHMARK(BM_BlitOpaqueFullScreen);

void BM_DarkenFrame(benchmark::State& state)
{
    BenchFrame frame;
    for (auto _ : state) {
        frame.canvas.darkenFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFramePixels * 2));
}
BENCHMARK(BM_DarkenFrame);

void BM_InvertFrame(benchmark::State& state)
{
    BenchFrame frame;
    for (auto _ : state) {
        frame.canvas.invertFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFramePixels * 2));
}
BENCHMARK(BM_InvertFrame);

/** The logo of the Intro, faded in over the frame. */
void BM_BlitBlend200x200(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface logo(200, 200, 2);
    for (auto _ : state) {
        frame.canvas.blitBlend(20, 60, 200, 200, logo.get(), 0, 0, 0.6f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 200 * 200);
}
BENCHMARK(BM_BlitBlend200x200);

/** The eight-by-eight sparks: 64 masked blits of 8 x 8 cells. */
void BM_Sparks64Masked8x8(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface colour(64, 8, 3);
    BenchSurface mask(64, 8, 4, 0x1F);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            frame.canvas.blitMasked(60 + (i * 37) % 120, 80 + (i * 53) % 140, 8, 8, colour.get(),
                                    mask.get(), (i % 8) * 8, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 64);
}
BENCHMARK(BM_Sparks64Masked8x8);

/** Orbs: 10 keyed blends of 16 x 16 with black keyed out. */
void BM_Orbs10KeyedBlend16x16(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface orb(16, 16, 5);
    for (int i = 0; i < 256; i += 3)
        orb.storage[size_t(i)] = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            frame.canvas.blitKeyedBlend(20 + i * 20, 40 + i * 25, 16, 16, orb.get(), 0, 0, 0.8f, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10 * 256);
}
BENCHMARK(BM_Orbs10KeyedBlend16x16);

/** The ball and the shards: 5 masked blits of 32 x 32 cells. */
void BM_Ball5Masked32x32(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface colour(160, 160, 6);
    BenchSurface mask(160, 160, 7, 0x1F);
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i)
            frame.canvas.blitMasked(104 + i * 7, 144 - i * 9, 32, 32, colour.get(), mask.get(),
                                    (i % 5) * 32, (i / 5) * 32);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5 * 1024);
}
BENCHMARK(BM_Ball5Masked32x32);

/** The play screen's text: the time, "Pause" and "Back", keyed copies of 14 x 20 cells. */
void BM_GlyphRuns(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface font(140, 140, 8, 0xF800);
    GlyphCode time[9];
    encodeLabel("01.23.45", time);
    GlyphCode pause[6], back[5];
    encodeLabel("Pause", pause);
    encodeLabel("Back", back);
    for (auto _ : state) {
        drawGlyphs(frame.canvas, font.get(), time, 120, 270, 8);
        drawGlyphs(frame.canvas, font.get(), pause, 5, 255, 5);
        drawGlyphs(frame.canvas, font.get(), back, 5, 295, 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 17);
}
BENCHMARK(BM_GlyphRuns);

/** The confirmation box: a panel, a highlight and their three labels. */
void BM_ConfirmBox(benchmark::State& state)
{
    BenchFrame frame;
    BenchSurface font(140, 140, 9, 0xF800);
    buildLabelTables();
    for (auto _ : state) {
        drawPanel(frame.canvas, 20, 80, 200, 80);
        drawHighlight(frame.canvas, 50, 130, 42, 20);
        drawLabel(frame.canvas, font.get(), labels.ConfirmLabels, 0, 29, 90);
        drawLabel(frame.canvas, font.get(), labels.ConfirmLabels, 14, 50, 130);
        drawLabel(frame.canvas, font.get(), labels.ConfirmLabels, 18, 148, 130);
        benchmark::ClobberMemory();
    }
    freeLabelTables();
}
BENCHMARK(BM_ConfirmBox);

} // namespace
