#include "store/format/KindGuess.h"

#include <algorithm>
#include <array>

namespace KindGuess {

namespace {

constexpr int LinesJudged = 200;

// Whether a record line has the fields of each kind (a trailing comma allowed). An item line's
// scripts may hold commas, so its fields are counted up to the first "{".
std::array<bool, KindCount> fits(QByteArrayView line) {
    const qsizetype brace = line.indexOf('{');
    const qsizetype commas = line.count(',');
    const qsizetype beforeScripts = brace < 0 ? commas : line.first(brace).count(',');
    std::array<bool, KindCount> result{};
    for (const KindInfo& info : DbKinds) {
        const int fields = info.columns() - 1;
        result[size_t(info.kind)] = info.scripts && brace >= 0
                                        ? beforeScripts == fields - 2
                                        : commas == fields - 1 || commas == fields;
    }
    return result;
}

// How many of the record lines of head each kind fits, and how many were judged.
struct Fitting {
    std::array<int, KindCount> fitting{};
    int judged = 0;
};

Fitting fittingOf(QByteArrayView head) {
    std::array<int, KindCount> fitting{};
    int judged = 0;
    auto judge = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith("//"))
            return;
        ++judged;
        const std::array<bool, KindCount> f = fits(line);
        for (size_t k = 0; k < f.size(); ++k)
            fitting[k] += f[k] ? 1 : 0;
    };
    // A file without LF has its lines end at CR.
    const char end = head.contains('\n') ? '\n' : '\r';
    qsizetype start = 0;
    for (qsizetype stop; judged < LinesJudged && (stop = head.indexOf(end, start)) >= 0;
         start = stop + 1)
        judge(head.sliced(start, stop - start));
    // The last line counts when the head is the whole file.
    if (judged < LinesJudged && head.size() < HeadBytes)
        judge(head.sliced(start));
    return {fitting, judged};
}

} // namespace

std::optional<DbKind> betterKind(DbKind kind, QByteArrayView head) {
    const auto [fitting, judged] = fittingOf(head);
    std::optional<DbKind> best;
    for (const KindInfo& other : DbKinds) {
        const int n = fitting[size_t(other.kind)];
        if (other.kind != kind && n > 0 && 2 * n >= judged && n >= 4 * fitting[size_t(kind)] &&
            (!best || n > fitting[size_t(*best)]))
            best = other.kind;
    }
    return best;
}

std::optional<DbKind> likelyKind(QByteArrayView head) {
    const auto [fitting, judged] = fittingOf(head);
    std::optional<DbKind> best;
    for (const KindInfo& info : DbKinds) {
        const int n = fitting[size_t(info.kind)];
        if (n > 0 && 2 * n >= judged && (!best || n > fitting[size_t(*best)]))
            best = info.kind;
    }
    return best;
}

} // namespace KindGuess
