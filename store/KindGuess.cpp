#include "store/KindGuess.h"

#include <algorithm>
#include <array>

namespace KindGuess {

namespace {

constexpr int LinesJudged = 200;

// Whether a record line has the fields of each kind (a trailing comma allowed). An item line's
// scripts may hold commas, so its fields are counted up to the first "{".
std::array<bool, 3> fits(QByteArrayView line) {
    const qsizetype brace = line.indexOf('{');
    const qsizetype commas = line.count(',');
    const qsizetype beforeScripts = brace < 0 ? commas : line.first(brace).count(',');
    std::array<bool, 3> result{};
    result[size_t(DbKind::Mob)] = commas == 54 || commas == 55;
    result[size_t(DbKind::Skill)] = commas == 16 || commas == 17;
    result[size_t(DbKind::Item)] = brace >= 0 ? beforeScripts == 17 : commas == 18 || commas == 19;
    return result;
}

} // namespace

std::optional<DbKind> betterKind(DbKind kind, QByteArrayView head) {
    std::array<int, 3> fitting{};
    int judged = 0;
    auto judge = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith("//"))
            return;
        ++judged;
        const std::array<bool, 3> f = fits(line);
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

    std::optional<DbKind> best;
    for (const KindInfo& other : DbKinds) {
        const int n = fitting[size_t(other.kind)];
        if (other.kind != kind && n > 0 && 2 * n >= judged && n >= 4 * fitting[size_t(kind)] &&
            (!best || n > fitting[size_t(*best)]))
            best = other.kind;
    }
    return best;
}

} // namespace KindGuess
