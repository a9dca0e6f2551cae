/*
 * Merges one record, or one block of comment and empty lines, from three files whose encodings may
 * differ. A record line is taken apart into values, each value is compared across the sides
 * through MergeTexts, and the outcome tells whether to keep OURS' line, take THEIRS' whole, build
 * a new one or report a clash. Blocks are decided whole, not line by line. Both ways use forOurs,
 * which puts a value of THEIRS into OURS' encoding or says that it cannot be stored.
 */
#include "store/merge/RecordMerge.h"

#include "store/text/CellText.h"

#include <algorithm>

namespace {

// A record's values: its fields, then the bytes past its last field.
std::vector<QByteArray> valuesOf(DbKind kind, QByteArrayView line) {
    // The rest goes last, so index i stands for column i + 1 and the last index for the bytes past
    // the last field; isRest and lineOf rely on that place.
    RecordFields record = ReadRecordLine(kind, line);
    std::vector<QByteArray> values = std::move(record.fields);
    values.push_back(std::move(record.rest));
    return values;
}

QByteArray lineOf(DbKind kind, const std::vector<QByteArray>& values) {
    RecordFields record;
    record.fields.assign(values.begin(), values.end() - 1);
    record.rest = values.back();
    return RecordLineBytes(kind, record);
}

// The rest of a line is bytes the reader keeps unread: it is compared and taken as bytes.
bool isRest(size_t index, const std::vector<QByteArray>& values) {
    return index + 1 == values.size();
}

// The lines of a block, each ended by LF.
std::vector<QByteArrayView> linesOf(QByteArrayView block) {
    std::vector<QByteArrayView> lines;
    for (qsizetype from = 0; from < block.size();) {
        // Each line must end in LF: without one, lf would be -1 and from would go back to 0. The
        // views point into block, which must outlive them.
        const qsizetype lf = block.indexOf('\n', from);
        lines.push_back(block.sliced(from, lf - from));
        from = lf + 1;
    }
    return lines;
}

} // namespace

bool MergeTexts::same(QByteArrayView a, MergeSide sideA, QByteArrayView b, MergeSide sideB) const {
    if (a == b)
        return true;
    // Within one encoding different bytes count as different values, so only files whose encodings
    // differ are decoded.
    if (encoding(sideA) == encoding(sideB))
        return false;
    return decodeCell(a, encoding(sideA)) == decodeCell(b, encoding(sideB));
}

std::optional<QByteArray> MergeTexts::forOurs(QByteArrayView value, MergeSide from,
                                              QByteArrayView oursCell) const {
    const bool ascii =
        std::all_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x80; });
    // ASCII bytes go over unchanged whatever the encodings are; other text is decoded and stored
    // anew, which may fail.
    if (sameAsOurs(from) || ascii)
        return value.toByteArray();
    return storedCell(oursCell, decodeCell(value, encoding(from)), encoding(MergeSide::Ours));
}

RecordOutcome mergeRecord(const MergeTexts& texts, const QByteArrayView* base, QByteArrayView ours,
                          QByteArrayView theirs) {
    using S = MergeSide;
    const DbKind kind = texts.kind();
    const std::vector<QByteArray> b = base ? valuesOf(kind, *base) : std::vector<QByteArray>();
    const std::vector<QByteArray> o = valuesOf(kind, ours);
    const std::vector<QByteArray> t = valuesOf(kind, theirs);
    std::vector<QByteArray> merged = o;
    std::vector<QByteArray> theirsSide = o;
    RecordOutcome out;
    // Take base 1,2, OURS 1,3 and THEIRS 5,2. Column 1 differs and OURS still holds the base's 1,
    // so merged takes the 5; in column 2 THEIRS holds the base's 2, so OURS' 3 stays. The result
    // is Compose with 5,3 and fromTheirs {1}. b and t are read at OURS' indexes, so each line of a
    // kind must give the same count of values.
    for (size_t i = 0; i < o.size(); ++i) {
        const bool rest = isRest(i, o);
        const auto same = [&](const QByteArray& x, S sx, const QByteArray& y, S sy) {
            return rest ? x == y : texts.same(x, sx, y, sy);
        };
        const int column = int(i) + 1;
        if (same(o[i], S::Ours, t[i], S::Theirs))
            continue;
        if (base && same(b[i], S::Base, t[i], S::Theirs))
            continue; // only OURS changed it
        std::optional<QByteArray> taken =
            rest ? std::optional(t[i]) : texts.forOurs(t[i], S::Theirs, o[i]);
        if (base && same(b[i], S::Base, o[i], S::Ours) && taken) {
            merged[i] = theirsSide[i] = *taken;
            out.fromTheirs.push_back(column);
            continue;
        }
        // Reached by a true clash, and also by a change of THEIRS alone that OURS' encoding cannot
        // hold; the clash then carries unstorable.
        theirsSide[i] = taken ? *taken : t[i];
        out.clashes.push_back(
            {column, base ? b[i] : QByteArray(), o[i], t[i], base != nullptr, !taken.has_value()});
    }
    if (!out.clashes.empty()) {
        out.kind = RecordOutcome::Conflict;
        out.line = out.fromTheirs.empty() ? ours.toByteArray() : lineOf(kind, merged);
        out.theirsLine = texts.sameAsOurs(S::Theirs) && theirsSide == t ? theirs.toByteArray()
                                                                        : lineOf(kind, theirsSide);
        return out;
    }
    if (out.fromTheirs.empty()) {
        out.kind = RecordOutcome::KeepOurs;
    } else if (texts.sameAsOurs(S::Theirs) && merged == t) {
        out.kind = RecordOutcome::TakeTheirs;
    } else {
        out.kind = RecordOutcome::Compose;
        out.line = lineOf(kind, merged);
    }
    return out;
}

std::vector<int> changedColumns(const MergeTexts& texts, QByteArrayView a, MergeSide sideA,
                                QByteArrayView b, MergeSide sideB) {
    const std::vector<QByteArray> x = valuesOf(texts.kind(), a);
    const std::vector<QByteArray> y = valuesOf(texts.kind(), b);
    std::vector<int> columns;
    for (size_t i = 0; i < x.size(); ++i) {
        const bool same = isRest(i, x) ? x[i] == y[i] : texts.same(x[i], sideA, y[i], sideB);
        if (!same)
            columns.push_back(int(i) + 1);
    }
    return columns;
}

bool sameRecord(const MergeTexts& texts, QByteArrayView a, MergeSide sideA, QByteArrayView b,
                MergeSide sideB) {
    return a == b || changedColumns(texts, a, sideA, b, sideB).empty();
}

bool sameBlock(const MergeTexts& texts, QByteArrayView a, MergeSide sideA, QByteArrayView b,
               MergeSide sideB) {
    if (a == b)
        return true;
    if (texts.encoding(sideA) == texts.encoding(sideB))
        return false;
    const std::vector<QByteArrayView> x = linesOf(a);
    const std::vector<QByteArrayView> y = linesOf(b);
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!texts.same(x[i], sideA, y[i], sideB))
            return false;
    }
    return true;
}

BlockOutcome mergeBlock(const MergeTexts& texts, QByteArrayView base, QByteArrayView ours,
                        QByteArrayView theirs) {
    using S = MergeSide;
    BlockOutcome out;
    if (sameBlock(texts, base, S::Base, theirs, S::Theirs) ||
        sameBlock(texts, ours, S::Ours, theirs, S::Theirs))
        return out;
    // THEIRS is known to have changed the block here, so a change in OURS as well is a clash.
    if (!sameBlock(texts, base, S::Base, ours, S::Ours)) {
        out.kind = BlockOutcome::Conflict;
        return out;
    }
    QByteArray converted;
    for (QByteArrayView line : linesOf(theirs)) {
        const std::optional<QByteArray> stored = texts.forOurs(line, S::Theirs);
        if (!stored) {
            out.kind = BlockOutcome::Conflict;
            out.unstorable = true;
            return out;
        }
        converted += *stored;
        converted += '\n';
    }
    // An empty theirs is a result too: THEIRS removed the block that OURS left as it was.
    out.kind = BlockOutcome::Theirs;
    out.theirs = converted;
    return out;
}
