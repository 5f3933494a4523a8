#include "curve_ops.h"

#include <array>
#include <cstdint>

#include <immintrin.h>

#include "dsp/cpu_features.h"
#include "dsp/numeric.h"

namespace korvel {

namespace {

constexpr std::size_t kLast = DISPLAY_BINS - 1;

}  // namespace

// The peaks of l in index order: points at least as high as the one before and higher than the
// one after, four points at a time. Each point is written at the next free place, which it keeps
// only if it is a peak: no branch on the peaks, which fall at random. Returns their count.
std::size_t find_peaks_sse2(const DisplayCurve& l, std::uint32_t* peaks) {
    std::size_t count = 0;
    std::size_t k = 1;
    for (; k + 4 <= kLast; k += 4) {
        const __m128 here = _mm_loadu_ps(&l[k]);
        const __m128 peak = _mm_and_ps(_mm_cmpge_ps(here, _mm_loadu_ps(&l[k - 1])),
                                       _mm_cmpgt_ps(here, _mm_loadu_ps(&l[k + 1])));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_ps(peak));
        for (unsigned i = 0; i < 4; ++i) {
            peaks[count] = static_cast<std::uint32_t>(k + i);
            count += (bits >> i) & 1u;
        }
    }
    for (; k < kLast; ++k) {
        if (l[k] >= l[k - 1] && l[k] > l[k + 1]) peaks[count++] = static_cast<std::uint32_t>(k);
    }
    return count;
}

// The same, sixteen points at a time with AVX-512, whose compressing store writes the peaks'
// indices alone.
__attribute__((target(DSP_AVX512))) std::size_t find_peaks_avx512(const DisplayCurve& l,
                                                                  std::uint32_t* peaks) {
    std::size_t count = 0;
    std::size_t k = 1;
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (; k + 16 <= kLast; k += 16) {
        const __m512 here = _mm512_loadu_ps(&l[k]);
        const __mmask16 peak = _mm512_cmp_ps_mask(here, _mm512_loadu_ps(&l[k - 1]), _CMP_GE_OS) &
                               _mm512_cmp_ps_mask(here, _mm512_loadu_ps(&l[k + 1]), _CMP_GT_OS);
        const __m512i index = _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(k)));
        _mm512_mask_compressstoreu_epi32(peaks + count, peak, index);
        count += static_cast<std::size_t>(__builtin_popcount(peak));
    }
    for (; k < kLast; ++k) {
        if (l[k] >= l[k - 1] && l[k] > l[k + 1]) peaks[count++] = static_cast<std::uint32_t>(k);
    }
    return count;
}

// Each joined span's line four points at a time with the scalar expression's operations;
// keep_max(b, line) is max_ps(line, b), which keeps b on a tie or a NaN as keep_max does.
void bridge_spans_sse2(const DisplayCurve& l, const std::uint32_t* peaks, std::size_t count,
                       const BridgeDistance& reach, DisplayCurve& bridged) {
    const __m128 steps = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t p = peaks[i - 1];
        const std::size_t q = peaks[i];
        if (q - p > reach[p]) continue;
        const float lp = l[p];
        const float rise = l[q] - lp;
        const float span = static_cast<float>(q - p);
        const __m128 lp4 = _mm_set1_ps(lp);
        const __m128 rise4 = _mm_set1_ps(rise);
        const __m128 span4 = _mm_set1_ps(span);
        std::size_t j = p + 1;
        for (; j < q && j + 4 <= DISPLAY_BINS; j += 4) {
            const __m128 offset = _mm_add_ps(_mm_set1_ps(static_cast<float>(j - p)), steps);
            const __m128 line = _mm_add_ps(lp4, _mm_mul_ps(_mm_div_ps(offset, span4), rise4));
            // Points from p + 1 on still hold the level (earlier spans end before p, and wrote
            // it back past their ends), so it is read from there: not from stores just made.
            const __m128 old = _mm_loadu_ps(&l[j]);
            const __m128 inside = _mm_cmplt_ps(offset, span4);
            const __m128 lifted = _mm_max_ps(line, old);
            _mm_storeu_ps(&bridged[j],
                          _mm_or_ps(_mm_and_ps(inside, lifted), _mm_andnot_ps(inside, old)));
        }
        for (; j < q; ++j) {
            const float line = lp + (static_cast<float>(j - p) / span) * rise;
            bridged[j] = dsp::keep_max(bridged[j], line);
        }
    }
}

// The same, sixteen points at a time with AVX-512, whose masks keep each span's loads and
// stores within it.
__attribute__((target(DSP_AVX512))) void bridge_spans_avx512(const DisplayCurve& l,
                                                             const std::uint32_t* peaks,
                                                             std::size_t count,
                                                             const BridgeDistance& reach,
                                                             DisplayCurve& bridged) {
    const __m512 steps = _mm512_set_ps(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t p = peaks[i - 1];
        const std::size_t q = peaks[i];
        if (q - p > reach[p]) continue;
        const float lp = l[p];
        const __m512 lp16 = _mm512_set1_ps(lp);
        const __m512 rise16 = _mm512_set1_ps(l[q] - lp);
        const __m512 span16 = _mm512_set1_ps(static_cast<float>(q - p));
        for (std::size_t j = p + 1; j < q; j += 16) {
            const __m512 offset = _mm512_add_ps(_mm512_set1_ps(static_cast<float>(j - p)), steps);
            const __mmask16 inside = _mm512_cmp_ps_mask(offset, span16, _CMP_LT_OQ);
            const __m512 line =
                _mm512_add_ps(lp16, _mm512_mul_ps(_mm512_div_ps(offset, span16), rise16));
            const __m512 old = _mm512_maskz_loadu_ps(inside, &l[j]);
            _mm512_mask_storeu_ps(&bridged[j], inside, _mm512_max_ps(line, old));
        }
    }
}

// The peaks are found first, then each joined span's line is made.
void bridge_peaks(const DisplayCurve& level, const BridgeDistance& reach, DisplayCurve& bridged) {
    const DisplayCurve& l = level;
    std::array<std::uint32_t, DISPLAY_BINS + 3> peaks;  // room for the last group's trial writes
    const bool avx512 = dsp::cpu_has_avx512();
    const std::size_t count =
        avx512 ? find_peaks_avx512(l, peaks.data()) : find_peaks_sse2(l, peaks.data());
    // With aliasing the dips are lifted in place; the peaks are known already, and a peak itself
    // is never lifted (a line between two peaks stays below the higher, and the peaks' own points
    // lie outside every joined span).
    if (&bridged != &level) bridged = level;
    if (avx512) {
        bridge_spans_avx512(l, peaks.data(), count, reach, bridged);
    } else {
        bridge_spans_sse2(l, peaks.data(), count, reach, bridged);
    }
}

}  // namespace korvel
