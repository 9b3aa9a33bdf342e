#include "base/CaselessAsciiFinder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

namespace {

unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

#if defined(__SSE2__)
// The bits that, set in a byte, make it equal to lowered exactly when it is
// lowered in either case: the case bit for a letter, none for anything else.
__m128i caseBit(char lowered)
{
    return _mm_set1_epi8(lowered >= 'a' && lowered <= 'z' ? char('a' - 'A') : char(0));
}
#endif

} // namespace

CaselessAsciiFinder::CaselessAsciiFinder(std::string_view text)
{
    for (const char c : text)
        lowered += char(asciiLower(static_cast<unsigned char>(c)));
}

bool CaselessAsciiFinder::StandsAt(const char* at) const
{
    for (size_t k = 0; k < lowered.size(); ++k) {
        if (asciiLower(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(lowered[k]))
            return false;
    }
    return true;
}

size_t CaselessAsciiFinder::Find(std::string_view bytes, size_t from) const
{
    const size_t n = lowered.size();
    if (n > bytes.size() || from > bytes.size() - n)
        return std::string_view::npos;
    if (n == 0)
        return from;
    const size_t lastStart = bytes.size() - n;
    size_t at = from;
#if defined(__SSE2__)
    // Sixteen starts at a time, kept when both the text's first and last
    // bytes stand there; only those are compared in full.
    const __m128i firstBit = caseBit(lowered.front()), lastBit = caseBit(lowered.back());
    const __m128i first = _mm_set1_epi8(lowered.front()), last = _mm_set1_epi8(lowered.back());
    for (; at + 16 <= lastStart + 1; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at + n - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, firstBit), first),
                                           _mm_cmpeq_epi8(_mm_or_si128(tails, lastBit), last));
        for (unsigned starts = unsigned(_mm_movemask_epi8(both)); starts != 0; starts &= starts - 1) {
            const size_t start = at + size_t(__builtin_ctz(starts));
            if (StandsAt(bytes.data() + start))
                return start;
        }
    }
#endif
    for (; at <= lastStart; ++at) {
        if (StandsAt(bytes.data() + at))
            return at;
    }
    return std::string_view::npos;
}

} // namespace corvane
