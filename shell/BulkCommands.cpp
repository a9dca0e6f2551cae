#include "shell/BulkCommands.h"

#include "store/KindFields.h"
#include "store/RecordListModel.h"
#include "store/Workspace.h"

#include <QFileInfo>

namespace {

// The fields by the names the checks give them ("First drop item"), in column order.
QStringList fieldNames(DbKind kind) {
    QStringList names;
    for (int column = 1; column < kindInfo(kind).columns(); ++column)
        names.append(QString::fromUtf8(fieldLabel(kind, column)));
    return names;
}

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

} // namespace

void BulkCommands::replace(Database& db, RecordListModel& list) {
    if (!db.isLoaded())
        return;
    if (m_replace.fields.size() != db.table().columns() - 1) {
        m_replace = ReplaceDialogState{};
        m_replace.fields = fieldNames(db.kind());
    }
    m_replace.filterTyped = list.filtering();
    if (!m_dialogs.askReplace(m_replace))
        return;
    const BulkEdit::ReplaceRequest& request = m_replace.request;
    const std::optional<std::vector<int>> records =
        m_replace.onlyShown && list.filtering() ? std::optional(rowsShown(list)) : std::nullopt;
    BulkEdit::Plan plan;
    {
        const std::unique_ptr<WorkFeedback> work = m_dialogs.startWork(
            QStringLiteral("Replacing in %1").arg(QFileInfo(db.path().display()).fileName()));
        plan = BulkEdit::planReplace(
            db, records, request, nameOf(db.kind()),
            [&work](qint64 done, qint64 total) { return work->update(done, total); });
    }
    if (!plan.refusal.isEmpty()) {
        m_dialogs.message(plan.refusal);
        return;
    }
    if (plan.records == 0) {
        m_dialogs.message(
            QStringLiteral("No field holds \"%1\". Nothing was changed.").arg(request.find));
        return;
    }
    const QString question = QStringLiteral("%1 fields in %2 records will change. Replace them?")
                                 .arg(plan.fields)
                                 .arg(plan.records);
    if (!m_dialogs.confirm(question, QStringLiteral("Replace")))
        return;
    m_ws.history.changeMany(
        db, QStringLiteral("Replace \"%1\" in %2").arg(request.find, nounOf(db)), plan.rows);
}

void BulkCommands::changeSelected(Database& db, const std::vector<int>& records) {
    if (!db.isLoaded() || records.empty())
        return;
    if (m_change.fields.size() != db.table().columns() - 1) {
        m_change = ChangeDialogState{};
        m_change.fields = fieldNames(db.kind());
    }
    m_change.records = int(records.size());
    if (!m_dialogs.askChange(m_change))
        return;
    const BulkEdit::Plan plan =
        BulkEdit::planChange(db, records, m_change.request, nameOf(db.kind()));
    if (!plan.refusal.isEmpty()) {
        m_dialogs.message(plan.refusal);
        return;
    }
    if (plan.records == 0) {
        m_dialogs.message(QStringLiteral("The selected records hold that value already. Nothing "
                                         "was changed."));
        return;
    }
    const QString field = m_change.fields.value(m_change.request.column - 1);
    const QString question =
        QStringLiteral("\"%1\" will change in %2 records. Change it?").arg(field).arg(plan.records);
    if (!m_dialogs.confirm(question, QStringLiteral("Change")))
        return;
    m_ws.history.changeMany(
        db, QStringLiteral("Change %1 of %2 %3").arg(field).arg(plan.records).arg(nounOf(db)),
        plan.rows);
}
