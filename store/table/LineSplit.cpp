#include "store/table/LineSplit.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARNWICK_SSE2 1
#endif

namespace {

// The first "{" or "}" in [p, e), or nullptr.
const char* nextBrace(const char* p, const char* e) {
#ifdef TARNWICK_SSE2
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (; e - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, close))));
        if (mask)
            return p + __builtin_ctz(mask);
    }
#endif
    for (; p < e; ++p) {
        if (*p == '{' || *p == '}')
            return p;
    }
    return nullptr;
}

// Where a script field that starts at p ends: after the "}" that closes its first "{" (a "}" met
// at depth 0 or 1), or nullptr when the line ends first.
const char* scriptEnd(const char* p, const char* e) {
    qint64 depth = 0;
    while ((p = nextBrace(p, e))) {
        if (*p == '{') {
            ++depth;
        } else {
            if (depth <= 1)
                return p + 1;
            --depth;
        }
        ++p;
    }
    return nullptr;
}

} // namespace

namespace {

// The commas of [p, e) in order, each handed to store(k, position) with k counting on from the k
// given, until limit are stored; returns the new k. Bytes up to readEnd may be loaded.
template <class Store>
int scanCommas(const char* p, const char* e, const char* readEnd, int k, int limit,
               const Store& store) {
    if (k >= limit)
        return k;
#ifdef TARNWICK_SSE2
    const __m128i comma = _mm_set1_epi8(',');
    for (; p < e && readEnd - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, comma)));
        if (e - p < 16)
            mask &= (1u << (e - p)) - 1;
        while (mask) {
            store(k++, p + __builtin_ctz(mask));
            if (k == limit)
                return k;
            mask &= mask - 1;
        }
    }
#endif
    for (; p < e; ++p) {
        if (*p == ',') {
            store(k++, p);
            if (k == limit)
                return k;
        }
    }
    return k;
}

} // namespace

int findCommas(const char* p, const char* e, const char* readEnd, const char** ends, int k,
               int limit) {
    return scanCommas(p, e, readEnd, k, limit, [ends](int i, const char* at) { ends[i] = at; });
}

void splitPlainEnds(const char* b, const char* e, const char* readEnd, int fields, quint32* ends,
                    int columns) {
    const char* base = b - 1;
    ends[0] = 0;
    int k = scanCommas(b, e, readEnd, 1, fields + 1,
                       [ends, base](int i, const char* at) { ends[i] = quint32(at - base); });
    // Fewer commas than fields: the last field present ends with the line.
    if (k <= fields)
        ends[k++] = quint32(e - base);
    for (; k < columns; ++k)
        ends[k] = ends[k - 1] + 1;
}

void splitFrom(const LineRule& rule, const char* e, int k, LineFields& out) {
    out.deleteAt = -1;
    out.tooMany = false;
    // Every rule has a plain field first, so past here k - 1 names a field found.
    const int plain = std::max(rule.plainFields(), 1);
    if (k < plain) {
        out.end[size_t(k++)] = e;
        out.count = k;
        return;
    }
    const char* p = out.end[size_t(k - 1)] + 1;
    if (!rule.scripts) {
        // All fields are read; the comma that ended the last one is dropped, and any byte after
        // it is one too many.
        out.count = k;
        out.tooMany = p < e;
        out.rest = p;
        return;
    }

    // The scripts: commas inside them belong to them.
    const char* first = scriptEnd(p, e);
    if (!first) {
        // Still open at the end of the line. The writer puts a comma behind this field (the
        // separator before the empty second script); drop one so that a save does not add a
        // comma each time.
        const char* end = e;
        if (end > p && end[-1] == ',')
            --end;
        out.end[LineRule::FirstScript] = end;
        out.count = LineRule::FirstScript + 1;
        return;
    }
    out.end[LineRule::FirstScript] = first;
    if (first == e) {
        out.count = LineRule::FirstScript + 1;
        return;
    }
    const char* second = scriptEnd(first, e);
    const char* end = second ? second : e;
    out.end[LineRule::SecondScript] = end;
    out.count = LineRule::SecondScript + 1;
    out.tooMany = second && second < e;
    out.rest = second;
    // The comma between the scripts is the first comma of the second field, deleted when no
    // "{" stands before it; a comma inside the second script stays.
    for (const char* q = first; q < end; ++q) {
        if (*q == '{')
            break;
        if (*q == ',') {
            out.deleteAt = q - first;
            break;
        }
    }
}

void splitLine(const LineRule& rule, const char* b, const char* e, const char* readEnd,
               LineFields& out) {
    const int k = findCommas(b, e, readEnd, out.end.data(), 0, rule.plainFields());
    splitFrom(rule, e, k, out);
}
