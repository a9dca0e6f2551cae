// tarnwick-db query mob|item|skill FILE QUERY
#include "store/format/KindFields.h"
#include "store/format/RecordLines.h"
#include "store/query/KindFilterFields.h"
#include "store/query/RecordFilter.h"
#include "tools/Commands.h"
#include "tools/LoadedDb.h"

#include <cstdio>
#include <optional>
#include <vector>

// The records of FILE that QUERY matches, in file order, one line each: "ID NAME (line N)", as
// the record lists' filter reads the query. Exit 0 when any matched, 1 when none; a query that
// cannot be read, or a regular expression stopped on some record, says why on stderr and exits 2
// without printing records.
int queryCommand(int argc, char** argv) {
    if (argc != 3)
        return -1;
    const std::optional<DbKind> kind = kindNamed(argv[0]);
    if (!kind)
        return -1;
    const QString query = QString::fromUtf8(argv[2]);
    const std::vector<FilterField> fields = filterFields(*kind);
    const RecordFilter filter(query, fields);
    auto refuse = [](const QString& reason) {
        std::fprintf(stderr, "tarnwick-db: the query cannot be used. %s\n",
                     reason.toUtf8().constData());
        return 2;
    };
    if (!filter.error().isEmpty())
        return refuse(filter.error());
    const LoadedDb db = loadDb(*kind, argv[1]);
    const TMatrix& table = *db.table;
    std::vector<int> rows;
    for (int row = 0; row <= table.last(); ++row) {
        if (filter.matches(table, row))
            rows.push_back(row);
    }
    if (const QString reason = filter.stopReason(table); !reason.isEmpty())
        return refuse(reason);
    for (int row : rows)
        std::printf("%s (line %lld)\n", recordTitle(db, row).constData(),
                    static_cast<long long>(lineOfRecord(db.lines, row)));
    return rows.empty() ? 1 : 0;
}
