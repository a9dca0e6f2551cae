#include "pages/RecordCommands.h"

#include "widgets/BusyCursor.h"

#include "store/index/RowSignatures.h"
#include "store/models/RecordListModel.h"
#include "store/query/CellMatcher.h"
#include "store/table/TMatrix.h"
#include "store/text/CellText.h"
#include "widgets/FieldBoxes.h"
#include "widgets/RecordListView.h"

RecordCommands::RecordCommands(PageContext& ctx, Page page, RecordCommandTexts texts)
    : m_ctx(ctx), m_page(std::move(page)), m_texts(std::move(texts)),
      m_searchSignatures(
          std::make_unique<RowSignatures>(m_page.db.table(), std::vector<int>{1, 2, 3})) {}

RecordCommands::~RecordCommands() = default;

void refuseNotShown(Dialogs& dialogs, const QString& noun) {
    dialogs.message(QStringLiteral("The selected entry is not the %1 shown in the boxes, so "
                                   "nothing was changed. Select the %1 again and repeat.")
                        .arg(noun));
}

QString RecordCommands::stepText(const QString& format, QByteArrayView name) const {
    return format.arg(decodeCell(name, m_page.db.table().encoding()));
}

void RecordCommands::add() {
    const QString id = m_ctx.dialogs.prompt(m_texts.addCaption, m_texts.idPrompt, {});
    const QString name = m_ctx.dialogs.prompt(m_texts.addCaption, m_texts.namePrompt, {});
    if (id.isEmpty() || name.isEmpty()) {
        m_ctx.showError(m_texts.bothMessage);
        return;
    }
    const std::optional<std::vector<QByteArray>> fields = newRecordFields(id, name);
    if (!fields || !acceptable(*fields))
        return;
    const QByteArray& idBytes = (*fields)[0];
    const QByteArray& nameBytes = (*fields)[1];
    if (exists(1, idBytes)) {
        m_ctx.showError(m_texts.idUsedMessage);
        return;
    }
    if (exists(2, nameBytes)) {
        m_ctx.showError(m_texts.nameUsedMessage);
        return;
    }
    // The page gives the new record an entry labelled with its database name, until the list
    // is next filled.
    const int row = m_ctx.ws.history.append(m_page.db, stepText(m_texts.addStep, nameBytes),
                                            {{1, idBytes}, {2, nameBytes}});
    selectAndShow(row);
}

// A record of the ID and the name in the database's encoding, every other field empty; none
// when the encoding cannot hold them, which is said.
std::optional<std::vector<QByteArray>> RecordCommands::newRecordFields(const QString& id,
                                                                       const QString& name) {
    const TextEncoding encoding = m_page.db.table().encoding();
    const std::optional<QByteArray> idBytes = encodeCell(id, encoding);
    const std::optional<QByteArray> nameBytes = encodeCell(name, encoding);
    if (!idBytes || !nameBytes) {
        refuseEncoding(m_page.fields.fieldName(idBytes ? 2 : 1), m_ctx.dialogs);
        return std::nullopt;
    }
    std::vector<QByteArray> fields(size_t(m_page.db.table().columns() - 1));
    fields[0] = *idBytes;
    fields[1] = *nameBytes;
    return fields;
}

int RecordCommands::shownSelectedRow() {
    // A filter typed after the record was shown may hide it: the command acts on the record the
    // boxes show, whose entry comes back, marked as outside the filter.
    const int shown = m_page.shownRow();
    if (m_page.view.selectedPosition() < 0 && m_page.list.filtering() && m_page.list.lists(shown)) {
        m_page.list.pin(shown);
        // The filter's slices, still running, would place its entry only later.
        if (m_page.list.positionOf(shown) < 0)
            m_page.list.finishPass();
        m_page.view.selectPosition(m_page.list.positionOf(shown));
    }
    const int row = m_page.list.rowOf(m_page.view.selectedPosition());
    if (row != m_page.shownRow()) {
        refuseNotShown(m_ctx.dialogs, QLatin1String(m_page.db.info().noun));
        return -1;
    }
    return row;
}

void RecordCommands::update() {
    if (!m_page.db.isLoaded())
        return;
    const int row = shownSelectedRow();
    if (row < 0 || !acceptEncoding(m_page.fields, m_ctx.dialogs))
        return;
    const std::vector<QByteArray> fields = m_page.fields.fields();
    if (!acceptable(fields))
        return;
    Database::Cells cells;
    for (size_t c = 0; c < fields.size(); ++c)
        cells.emplace_back(int(c) + 1, fields[c]);
    if (!m_texts.updateRelabels)
        m_page.list.keepLabelOf(row);
    m_ctx.ws.history.change(m_page.db, stepText(m_texts.updateStep, fields[1]), row, cells);
    if (m_texts.updateRelabels) {
        // The list followed the change already; as a list filled anew, every entry shows its
        // record's label again.
        m_page.list.dropOwnLabels();
        selectAndShow(row);
    }
}

void RecordCommands::remove() {
    if (!m_page.db.isLoaded())
        return;
    const int row = shownSelectedRow();
    if (row < 0)
        return;
    const int position = m_page.view.selectedPosition();
    if (m_page.db.table().isRemoved(row))
        m_page.list.relabelRemoved(position); // marked already: only the entry says so again
    else
        m_ctx.ws.history.change(m_page.db,
                                stepText(m_texts.removeStep, m_page.db.table().cell(row, 2)), row,
                                {{0, TMatrix::RemovedMark.toByteArray()}});
    // The change may have set the filter's slices going again: the record's entry is selected
    // wherever it stands now.
    if (m_page.list.positionOf(row) < 0)
        m_page.list.finishPass();
    const int now = m_page.list.positionOf(row);
    m_page.view.selectPosition(now >= 0 ? now : position);
}

void RecordCommands::sort(bool byName) {
    // The first sort of a large list orders all its entries.
    const BusyCursor busy;
    m_page.list.setSorted(byName);
    m_page.list.clear();
    if (m_page.db.isLoaded())
        m_page.fill(true);
}

void RecordCommands::search(const QString& defaultText) {
    const QString text =
        m_ctx.dialogs.prompt(QStringLiteral("Searching engine"), m_texts.searchPrompt, defaultText);
    const CellMatcher wanted(text, m_page.db.table().encoding());
    const TMatrix& table = m_page.db.table();
    const std::vector<quint64>& signatures = m_searchSignatures->current();
    // With a filter typed, only the shown entries are searched.
    const bool shownOnly = m_page.list.filtering();
    for (int r = 0; r <= table.last(); ++r) {
        if (!wanted.mayMatchAny(signatures[size_t(r)]) ||
            (shownOnly && m_page.list.positionOf(r) < 0))
            continue;
        const TMatrix::RowView record = table.rowView(r, 3);
        if (wanted.matches(record.cell(1)) || wanted.matches(record.cell(2)) ||
            wanted.matches(record.cell(3))) {
            selectAndShow(r);
            return;
        }
    }
}

void RecordCommands::prepareSearch() {
    m_searchSignatures->current();
}

void RecordCommands::selectAndShow(int row) {
    // The record shown keeps its entry even when the filter hides it.
    m_page.list.pin(row);
    if (m_page.list.positionOf(row) < 0)
        m_page.list.finishPass();
    const int position = m_page.list.ListPosOfRow(row, m_page.db.last());
    if (position >= 0)
        m_page.view.selectPosition(position);
    m_page.show(row);
}

bool RecordCommands::exists(int column, QByteArrayView value) {
    // The rows 0..last whose ID, database name or name signature could hold the value are the
    // only ones ValueExists would find it in.
    const TMatrix& table = m_page.db.table();
    const std::vector<quint64>& signatures = m_searchSignatures->current();
    const quint64 bits = RowSignatures::bitsOf(value);
    for (int r = 0; r <= table.last(); ++r) {
        if ((signatures[size_t(r)] & bits) == bits && sameCell(table.cell(r, column), value))
            return true;
    }
    return false;
}

bool RecordCommands::acceptable(std::span<const QByteArray> fields) const {
    return acceptFields(
        m_page.db.kind(), fields, [this](int column) { return m_page.fields.fieldName(column); },
        m_ctx.dialogs);
}
