#include "pages/RecordCommands.h"

#include "pages/FieldBoxes.h"
#include "pages/RecordListView.h"
#include "store/CellText.h"
#include "store/RecordListModel.h"
#include "store/RowSignatures.h"
#include "store/TMatrix.h"

#include <QLabel>

RecordCommands::RecordCommands(PageContext& ctx, Page page, RecordCommandTexts texts)
    : m_ctx(ctx), m_page(std::move(page)), m_texts(std::move(texts)),
      m_searchSignatures(std::make_unique<RowSignatures>(m_page.table, std::vector<int>{1, 2, 3})) {
}

RecordCommands::~RecordCommands() = default;

void RecordCommands::add() {
    const QString id = m_ctx.dialogs.prompt(m_texts.addCaption, m_texts.idPrompt, {});
    const QString name = m_ctx.dialogs.prompt(m_texts.addCaption, m_texts.namePrompt, {});
    if (id.isEmpty() || name.isEmpty()) {
        m_ctx.ShowError(m_texts.bothMessage);
        return;
    }
    TMatrix& table = m_page.table;
    std::vector<QByteArray> fields(size_t(table.columns() - 1));
    fields[0] = id.toUtf8();
    fields[1] = name.toUtf8();
    if (!acceptable(fields))
        return;
    if (exists(1, fields[0])) {
        m_ctx.ShowError(m_texts.idUsedMessage);
        return;
    }
    if (exists(2, fields[1])) {
        m_ctx.ShowError(m_texts.nameUsedMessage);
        return;
    }
    const int row = table.append();
    table.setCell(row, 1, fields[0]);
    table.setCell(row, 2, fields[1]);
    // The entry is labelled with the database name until the list is next filled.
    m_page.list.add(fields[1], row);
    m_page.maxCounter.setText(QString::number(table.last()));
    selectAndShow(row);
}

void RecordCommands::update(const std::function<void(int row)>& store) {
    if (!m_page.table.isLoaded())
        return;
    const int row = m_page.list.rowOf(m_page.view.selectedPosition());
    if (!acceptable(m_page.fields.fields()))
        return;
    store(row);
    m_page.list.clear();
    // The updated row is shown next, so what the first entry would show is never seen.
    m_page.fill(false);
    selectAndShow(row);
}

void RecordCommands::remove() {
    if (!m_page.table.isLoaded())
        return;
    const int position = m_page.view.selectedPosition();
    const int row = m_page.list.rowOf(position);
    m_page.table.markRemoved(row);
    m_page.list.relabelRemoved(position);
    m_page.view.selectPosition(position);
}

void RecordCommands::sort(bool byName) {
    m_page.list.setSorted(byName);
    m_page.list.clear();
    if (m_page.table.isLoaded())
        m_page.fill(true);
}

void RecordCommands::search(const QString& defaultText) {
    const QString text =
        m_ctx.dialogs.prompt(QStringLiteral("Searching engine"), m_texts.searchPrompt, defaultText);
    const CellMatcher wanted(text);
    const TMatrix& table = m_page.table;
    const std::vector<quint64>& signatures = m_searchSignatures->current();
    for (int r = 0; r <= table.last(); ++r) {
        if (!wanted.mayMatchAny(signatures[size_t(r)]))
            continue;
        const TMatrix::RowView record = table.rowView(r);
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
    const int position = m_page.list.ListPosOfRow(row, m_page.table.last());
    if (position >= 0)
        m_page.view.selectPosition(position);
    m_page.show(row);
}

bool RecordCommands::exists(int column, QByteArrayView value) {
    // The rows 0..last whose ID, database name or name signature could hold the value are the
    // only ones ValueExists would find it in.
    const TMatrix& table = m_page.table;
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
        m_texts.kind, fields, [this](int column) { return m_page.fields.fieldName(column); },
        m_ctx.dialogs);
}
