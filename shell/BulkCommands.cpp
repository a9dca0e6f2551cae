#include "shell/BulkCommands.h"

#include "store/database/Workspace.h"
#include "store/format/KindFields.h"
#include "store/io/RuntimeErrors.h"
#include "store/models/RecordListModel.h"

#include <QFileInfo>

namespace {

BulkEdit::FieldName nameOf(DbKind kind) {
    return [kind](int column) { return QString::fromUtf8(fieldLabel(kind, column)); };
}

// "monsters", "items", "monster skills".
QString nounOf(const Database& db) {
    return QLatin1String(db.info().noun) + QLatin1Char('s');
}

// The rows of the entries a list shows, ascending.
std::vector<int> rowsShown(RecordListModel& list) {
    list.finishPass();
    std::vector<int> rows;
    rows.reserve(size_t(list.count()));
    for (int p = 0; p < list.count(); ++p)
        rows.push_back(list.index(p).data(RecordListModel::RowRole).toInt());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The file of the database, as progress names it ("mob_db.txt").
QString fileOf(const Database& db) {
    return QFileInfo(db.path().display()).fileName();
}

// At most this many changes are shown before they are made.
constexpr qsizetype PreviewLines = 10;

// "Replace them?" or, for one, "Replace it?".
QString them(qsizetype n) {
    return n == 1 ? QStringLiteral("it") : QStringLiteral("them");
}

} // namespace

// A cancel during the work leaves everything as it was, and is said nowhere else.
void BulkCommands::replace(Database& db, RecordListModel& list) {
    try {
        replaceIn(db, list);
    } catch (const OperationCancelled&) {
    }
}

void BulkCommands::changeSelected(Database& db, const std::vector<int>& records, int column) {
    try {
        changeIn(db, records, column);
    } catch (const OperationCancelled&) {
    }
}

void BulkCommands::replaceIn(Database& db, RecordListModel& list) {
    if (!db.isLoaded() || !askReplace(db, list))
        return;
    const BulkEdit::ReplaceRequest& request = m_replace.request;
    BulkEdit::Plan plan = planReplace(db, list);
    const QString nothing =
        QStringLiteral("No field holds \"%1\". Nothing was changed.").arg(request.find);
    const QString question =
        QStringLiteral("%1 in %2 will change. Replace %3?")
            .arg(BulkEdit::counted(plan.fields, QStringLiteral("field")),
                 BulkEdit::counted(plan.records, QStringLiteral("record")), them(plan.fields));
    if (!mayApply(db, plan, nothing, question, QStringLiteral("Replace")))
        return;
    WorkOnDemand work(m_dialogs, QStringLiteral("Replacing in %1").arg(fileOf(db)));
    m_ws.history.changeMany(db,
                            QStringLiteral("Replace \"%1\" in %2").arg(request.find, nounOf(db)),
                            std::move(plan.rows), work.progress());
}
// The dialog offers the fields of the database and keeps what was typed the last time.
bool BulkCommands::askReplace(const Database& db, const RecordListModel& list) {
    if (m_replace.fields.size() != db.table().columns() - 1) {
        m_replace = ReplaceDialogState{};
        m_replace.fields = fieldLabels(db.kind());
    }
    m_replace.filterTyped = list.filtering();
    return m_dialogs.askReplace(m_replace);
}

// Over every record, or the records the list shows; a long search shows its progress.
BulkEdit::Plan BulkCommands::planReplace(Database& db, RecordListModel& list) {
    const std::optional<std::vector<int>> records =
        m_replace.onlyShown && list.filtering() ? std::optional(rowsShown(list)) : std::nullopt;
    const std::unique_ptr<WorkFeedback> work =
        m_dialogs.startWork(QStringLiteral("Replacing in %1").arg(fileOf(db)));
    return BulkEdit::planReplace(
        db, records, m_replace.request, nameOf(db.kind()),
        [&work](qint64 done, qint64 total) { return work->update(done, total); });
}

void BulkCommands::changeIn(Database& db, const std::vector<int>& records, int column) {
    if (!db.isLoaded())
        return;
    if (records.empty()) {
        m_dialogs.message(QStringLiteral(
            "No record is selected. Select the records to change in the table first."));
        return;
    }
    if (!askChange(db, int(records.size()), column))
        return;
    const QString field = m_change.fields.value(m_change.request.column - 1);
    const QString working = QStringLiteral("Changing %1 in %2").arg(field, fileOf(db));
    BulkEdit::Plan plan = planChange(db, records, working);
    const QString nothing =
        plan.skipped == 0
            ? QStringLiteral("The selected records hold that value already. Nothing was changed.")
        : plan.skipped == qsizetype(records.size())
            ? QStringLiteral("\"%1\" is empty in every selected record. Nothing was changed.")
                  .arg(field)
            : QStringLiteral("The selected records hold that value already, or their \"%1\" is "
                             "empty. Nothing was changed.")
                  .arg(field);
    QString question;
    if (plan.skipped > 0)
        question = QStringLiteral("%1 whose \"%2\" is empty %3 skipped. ")
                       .arg(BulkEdit::counted(plan.skipped, QStringLiteral("record")), field,
                            plan.skipped == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    question += QStringLiteral("\"%1\" will change in %2. Change it?")
                    .arg(field, BulkEdit::counted(plan.records, QStringLiteral("record")));
    if (!mayApply(db, plan, nothing, question, QStringLiteral("Change")))
        return;
    WorkOnDemand work(m_dialogs, working);
    m_ws.history.changeMany(
        db,
        QStringLiteral("Change %1 of %2")
            .arg(field, BulkEdit::counted(plan.records, QLatin1String(db.info().noun))),
        std::move(plan.rows), work.progress());
}

// A long look at the records shows its progress.
BulkEdit::Plan BulkCommands::planChange(const Database& db, const std::vector<int>& records,
                                        const QString& working) {
    WorkOnDemand work(m_dialogs, working);
    return BulkEdit::planChange(db, records, m_change.request, nameOf(db.kind()), work.progress());
}

// The dialog starts on the given field, so that a field left from the last time is never
// changed unawares; the change and the value stay as they were left.
bool BulkCommands::askChange(const Database& db, int records, int column) {
    if (m_change.fields.size() != db.table().columns() - 1) {
        m_change = ChangeDialogState{};
        m_change.fields = fieldLabels(db.kind());
    }
    m_change.records = records;
    m_change.request.column = column;
    return m_dialogs.askChange(m_change);
}

// A refusal or a plan that changes nothing is said; anything else is shown and asked about
// first.
bool BulkCommands::mayApply(const Database& db, const BulkEdit::Plan& plan, const QString& nothing,
                            const QString& question, const QString& verb) {
    if (!plan.refusal.isEmpty()) {
        m_dialogs.message(plan.refusal);
        return false;
    }
    if (plan.records == 0) {
        m_dialogs.message(nothing);
        return false;
    }
    const BulkEdit::FieldName fieldName = nameOf(db.kind());
    ChangesPreview preview;
    preview.question = question;
    preview.warning = BulkEdit::repeatedKeys(db, plan, fieldName);
    preview.lines = BulkEdit::preview(db, plan, fieldName, PreviewLines);
    preview.changes = plan.fields;
    preview.acceptText = verb;
    return m_dialogs.confirmChanges(preview);
}
