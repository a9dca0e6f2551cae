#include "store/checks/Lint.h"

#include "store/format/KindFields.h"
#include "store/index/ValueIndex.h"
#include "store/table/TMatrix.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int IdColumn = 1;
constexpr int NameColumn = 2;
constexpr int MaxChance = 10000;

// The bytes after the Ctrl+Z in the kept rest of a record's line.
QByteArrayView afterCtrlZ(QByteArrayView rest) {
    const qsizetype at = rest.indexOf(char(26));
    return at < 0 ? QByteArrayView() : rest.sliced(at + 1);
}

bool isZero(QByteArrayView v) {
    for (char c : v.sliced(v.startsWith('-') ? 1 : 0)) {
        if (c != '0')
            return false;
    }
    return true;
}

bool chanceInRange(QByteArrayView v) {
    // A whole number: "-0" is zero, any other "-" is below the range.
    if (v.startsWith('-'))
        return isZero(v);
    qint64 n = 0;
    for (char c : v) {
        n = n * 10 + (c - '0');
        if (n > MaxChance)
            return false;
    }
    return true;
}

// The first row of each ID among the rows a save would keep. IDs written as plain decimal numbers
// (no sign, no leading zero, up to 9 digits), which is nearly all of them, sit in an array indexed
// by their value when the values are dense enough, so the million lookups of the drop slots hit a
// few megabytes read mostly in order instead of a hash table; the others go to a ValueIndex.
class IdIndex {
public:
    IdIndex(const TMatrix& table, int column) : m_others(table, column, 0, 0) {
        qint64 low = 0, high = -1, count = 0;
        for (int r = 0; r <= table.last(); ++r) {
            qint64 n;
            if (!table.isRemoved(r) && plainNumber(table.cell(r, column), &n)) {
                low = count ? std::min(low, n) : n;
                high = count ? std::max(high, n) : n;
                ++count;
            }
        }
        if (count > 0 && high - low < 4 * count + 4096) {
            m_low = low;
            m_first.assign(size_t(high - low + 1), -1);
        }
        for (int r = 0; r <= table.last(); ++r) {
            if (table.isRemoved(r))
                continue;
            qint64 n;
            if (!m_first.empty() && plainNumber(table.cell(r, column), &n)) {
                int& first = m_first[size_t(n - m_low)];
                if (first < 0)
                    first = r;
            } else {
                m_others.insert(r);
            }
        }
    }

    // -1 when no row has the ID.
    int firstRow(QByteArrayView id) const {
        qint64 n;
        if (!m_first.empty() && plainNumber(id, &n)) {
            const qint64 at = n - m_low;
            return at >= 0 && at < qint64(m_first.size()) ? m_first[size_t(at)] : -1;
        }
        const int* first = m_others.find({id, {}});
        return first ? *first : -1;
    }

private:
    static bool plainNumber(QByteArrayView v, qint64* n) {
        if (v.isEmpty() || v.size() > 9 || (v[0] == '0' && v.size() > 1))
            return false;
        qint64 value = 0;
        for (char c : v) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        *n = value;
        return true;
    }

    qint64 m_low = 0;
    std::vector<int> m_first; // by value - m_low; empty when the values are too sparse
    ValueIndex m_others;
};

class Linter {
public:
    Linter(const LintDatabases& dbs, const LintSink& sink) : m_dbs(dbs), m_sink(sink) {
        // IDs are indexed where they must be unique or where a link names them.
        for (const KindInfo& info : DbKinds) {
            const bool linked = (info.kind == DbKind::Item && anyGiven(namesItems)) ||
                                (info.kind == DbKind::Mob && anyGiven(namesMonsters));
            if (dbs[size_t(info.kind)].table && (info.uniqueIds || linked))
                m_ids[size_t(info.kind)].emplace(*dbs[size_t(info.kind)].table, IdColumn);
        }
    }

    void check(DbKind kind) {
        const LintDatabase& db = m_dbs[size_t(kind)];
        if (!db.table)
            return;
        const TMatrix& t = *db.table;
        // Names are indexed as the scan goes: the first of each name is met first.
        if (kindInfo(kind).uniqueNames)
            m_names[size_t(kind)] = std::make_unique<ValueIndex>(t, NameColumn);
        m_numbers = numberColumns(kind);
        auto corrupt = db.corruptRows.begin();
        for (int r = 0; r <= t.last(); ++r) {
            while (corrupt != db.corruptRows.end() && *corrupt < r)
                ++corrupt;
            if (t.isRemoved(r))
                continue;
            if (corrupt != db.corruptRows.end() && *corrupt == r)
                report({LintCheck::CorruptLine, kind, r, 0, {}, -1});
            if (const QByteArrayView cut = afterCtrlZ(t.restOfLine(r)); !cut.isEmpty())
                report({LintCheck::CutLine, kind, r, 0, cut, -1});
            checkRecord(kind, t.rowView(r), r);
        }
    }

    qint64 found = 0;

private:
    static bool namesItems(const KindInfo& info) { return !info.itemLinks.empty(); }
    static bool namesMonsters(const KindInfo& info) { return info.monsterLink > 0; }
    bool anyGiven(bool (*test)(const KindInfo&)) const {
        return std::any_of(DbKinds.begin(), DbKinds.end(), [&](const KindInfo& info) {
            return m_dbs[size_t(info.kind)].table && test(info);
        });
    }

    void report(const LintFinding& f) {
        ++found;
        m_sink(f);
    }

    const std::optional<IdIndex>& ids(DbKind kind) const { return m_ids[size_t(kind)]; }

    void checkRecord(DbKind kind, const TMatrix::RowView& cells, int row) {
        const KindInfo& info = kindInfo(kind);
        if (info.uniqueIds) {
            const int first = ids(kind)->firstRow(cells.cell(IdColumn));
            if (first != row)
                report({LintCheck::DuplicateId, kind, row, IdColumn, cells.cell(IdColumn), first});
        }
        if (ValueIndex* names = m_names[size_t(kind)].get()) {
            const int first = names->insert(row);
            if (first != row)
                report({LintCheck::DuplicateName, kind, row, NameColumn, cells.cell(NameColumn),
                        first});
        }
        const quint64 notNumber = checkNumbers(kind, cells, row);
        const auto usable = [&](int c) { return !(notNumber >> c & 1); };
        for (int c : info.itemLinks) {
            const QByteArrayView v = cells.cell(c + 1);
            if (!v.isEmpty() && usable(c + 1) && isWholeNumber(v) && !chanceInRange(v))
                report({LintCheck::ChanceOutOfRange, kind, row, c + 1, v, -1});
        }
        if (const auto& items = ids(DbKind::Item)) {
            for (int c : info.itemLinks) {
                const QByteArrayView v = cells.cell(c);
                if (v.isEmpty() || !usable(c) || (isWholeNumber(v) && isZero(v)))
                    continue;
                if (items->firstRow(v) < 0)
                    report({LintCheck::UnknownItem, kind, row, c, v, -1});
            }
        }
        if (const int c = info.monsterLink; c > 0 && ids(DbKind::Mob)) {
            const QByteArrayView v = cells.cell(c);
            if (usable(c) && ids(DbKind::Mob)->firstRow(v) < 0)
                report({LintCheck::UnknownMonster, kind, row, c, v, -1});
        }
    }

    // A field that is not a number is reported once, as such, and not again by the checks that
    // read it as a number. Returns those fields as bits by column.
    quint64 checkNumbers(DbKind kind, const TMatrix::RowView& cells, int row) {
        quint64 notNumber = 0;
        for (int c : m_numbers) {
            const QByteArrayView v = cells.cell(c);
            if (!v.isEmpty() && !isWholeNumber(v)) {
                notNumber |= quint64(1) << c;
                report({LintCheck::NotWholeNumber, kind, row, c, v, -1});
            }
        }
        return notNumber;
    }

    const LintDatabases& m_dbs;
    const LintSink& m_sink;
    std::array<std::optional<IdIndex>, KindCount> m_ids;
    std::array<std::unique_ptr<ValueIndex>, KindCount> m_names;
    std::vector<int> m_numbers;
};

static_assert(MaxColumns <= 64, "a record's fields that are not numbers fit in 64 bits");

} // namespace

bool isWholeNumber(QByteArrayView value) {
    const qsizetype start = value.startsWith('-') ? 1 : 0;
    if (value.size() == start)
        return false;
    for (qsizetype i = start; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9')
            return false;
    }
    return true;
}

qint64 lintDatabases(const LintDatabases& dbs, const LintSink& sink) {
    Linter linter(dbs, sink);
    for (const KindInfo& info : DbKinds)
        linter.check(info.kind);
    return linter.found;
}
