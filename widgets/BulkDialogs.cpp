/*
 * Builds the dialogs for mass edits from widgets made in code. The replace and change dialogs copy
 * a state struct into their widgets on construction and write nothing back until take() is called,
 * so a caller that skips take() after Cancel keeps its state as it was. The preview dialog only
 * shows what it is given and answers through the dialog result. They share the button row from
 * buttons(), which ties its buttons to accept and reject.
 */
#include "widgets/BulkDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QCheckBox* checkBox(const QString& text, bool checked, QWidget* parent, const char* name) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QDialogButtonBox* buttons(QDialog* dialog, const QString& acceptText) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton* accept = box->addButton(acceptText, QDialogButtonBox::AcceptRole);
    // ChangeDialog and ChangesPreviewDialog find the button by this exact name.
    accept->setObjectName(QStringLiteral("Accept"));
    accept->setDefault(true);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

ReplaceDialog::ReplaceDialog(const ReplaceDialogState& state, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(QStringLiteral("Replace"));
    const BulkEdit::ReplaceRequest& r = state.request;
    m_find = new QLineEdit(r.find, this);
    m_find->setObjectName(QStringLiteral("Find"));
    m_replaceWith = new QLineEdit(r.replaceWith, this);
    m_replaceWith->setObjectName(QStringLiteral("ReplaceWith"));
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("ReplaceField"));
    // This entry takes index 0, so the combo index is the request's column as it stands: 0 means
    // all fields, 2 the second name in state.fields.
    m_field->addItem(QStringLiteral("All fields"));
    m_field->addItems(state.fields);
    m_field->setCurrentIndex(r.column);
    m_regularExpression = checkBox(QStringLiteral("Regular expression"), r.regularExpression, this,
                                   "RegularExpression");
    m_wholeField = checkBox(QStringLiteral("Whole field"), r.wholeField, this, "WholeField");
    m_matchCase = checkBox(QStringLiteral("Match case"), r.matchCase, this, "MatchCase");
    m_keyFields =
        checkBox(QStringLiteral("Also in the ID and DB Name"), r.keyFields, this, "KeyFields");
    // Without a typed filter the box starts unticked and disabled, so take() then stores false
    // whatever state.onlyShown held before.
    m_onlyShown = checkBox(QStringLiteral("Only the records the list shows"),
                           state.filterTyped && state.onlyShown, this, "OnlyShown");
    m_onlyShown->setEnabled(state.filterTyped);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Find:"), m_find);
    form->addRow(QStringLiteral("Replace with:"), m_replaceWith);
    form->addRow(QStringLiteral("In:"), m_field);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox* box :
         {m_regularExpression, m_wholeField, m_matchCase, m_keyFields, m_onlyShown})
        layout->addWidget(box);
    layout->addWidget(buttons(this, QStringLiteral("Replace")));
}

// Overwrites the choices but leaves state.fields and state.filterTyped, which only feed the
// constructor here.
void ReplaceDialog::take(ReplaceDialogState& state) const {
    BulkEdit::ReplaceRequest& r = state.request;
    r.find = m_find->text();
    r.replaceWith = m_replaceWith->text();
    r.column = m_field->currentIndex();
    r.regularExpression = m_regularExpression->isChecked();
    r.wholeField = m_wholeField->isChecked();
    r.matchCase = m_matchCase->isChecked();
    r.keyFields = m_keyFields->isChecked();
    state.onlyShown = m_onlyShown->isChecked();
}

ChangeDialog::ChangeDialog(const ChangeDialogState& state, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangeDialog"));
    setWindowTitle(QStringLiteral("Change selected"));
    const BulkEdit::ChangeRequest& r = state.request;
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("ChangeField"));
    m_field->addItems(state.fields);
    m_field->setPlaceholderText(QStringLiteral("Choose a field"));
    // Columns count from 1 and combo entries from 0: column 3 selects index 2, and column 0 gives
    // -1, which selects nothing and lets the placeholder show. It comes after addItems, since
    // filling an empty combo box can select its first entry.
    m_field->setCurrentIndex(r.column - 1);
    m_change = new QComboBox(this);
    m_change->setObjectName(QStringLiteral("Change"));
    // The index is cast to and from BulkEdit::Change, so these entries must keep the order of its
    // values.
    m_change->addItems({QStringLiteral("Set to"), QStringLiteral("Add"), QStringLiteral("Subtract"),
                        QStringLiteral("Multiply by")});
    m_change->setCurrentIndex(int(r.change));
    m_value = new QLineEdit(r.value, this);
    m_value->setObjectName(QStringLiteral("ChangeValue"));
    m_skipEmpty = checkBox(QStringLiteral("Skip records whose field is empty"), r.skipEmpty, this,
                           "SkipEmpty");
    auto* count = new QLabel(BulkEdit::counted(state.records, QStringLiteral("record")) +
                                 QStringLiteral(" selected."),
                             this);
    count->setObjectName(QStringLiteral("ChangeCount"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Field:"), m_field);
    form->addRow(QStringLiteral("Change:"), m_change);
    form->addRow(QStringLiteral("Value:"), m_value);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(count);
    layout->addLayout(form);
    layout->addWidget(m_skipEmpty);
    QDialogButtonBox* box = buttons(this, QStringLiteral("Change"));
    m_accept = box->findChild<QPushButton*>(QStringLiteral("Accept"));
    layout->addWidget(box);
    // Connected only now, so setting the first indexes above does not call follow() while m_accept
    // is still null; the direct call below then sets the opening state.
    for (QComboBox* combo : {m_field, m_change})
        connect(combo, &QComboBox::currentIndexChanged, this, &ChangeDialog::follow);
    follow();
}

// Change waits for a field; skipping empty fields is a choice of the arithmetic only.
void ChangeDialog::follow() {
    m_accept->setEnabled(m_field->currentIndex() >= 0);
    // The box is disabled but keeps its tick, so switching to Set and back loses nothing, and
    // take() stores the tick either way.
    m_skipEmpty->setEnabled(m_change->currentIndex() != int(BulkEdit::Change::Set));
}

void ChangeDialog::take(ChangeDialogState& state) const {
    // Undoes the shift made in the constructor: index 2 is stored as column 3, and no selection,
    // -1, as column 0.
    state.request.column = m_field->currentIndex() + 1;
    state.request.change = BulkEdit::Change(m_change->currentIndex());
    state.request.value = m_value->text();
    state.request.skipEmpty = m_skipEmpty->isChecked();
}

ChangesPreviewDialog::ChangesPreviewDialog(const ChangesPreview& preview, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ChangesPreview"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    auto* layout = new QVBoxLayout(this);
    const auto label = [this](const QString& text, const char* name) {
        // Single CRs may serve as line breaks in these texts, so a copy is converted to LF for the
        // label; two CRs in a row become an empty line.
        auto* l = new QLabel(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), this);
        l->setObjectName(QLatin1String(name));
        // Otherwise the label would guess the format, and text that looks like HTML would lose its
        // tags.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        return l;
    };
    if (!preview.warning.isEmpty()) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label(preview.warning, "PreviewWarning"), 1);
        layout->addLayout(row);
    }
    layout->addWidget(label(preview.question, "PreviewQuestion"));
    // The note appears only for a shortened list: 50 lines of 200 changes give "The first 50 of
    // 200 changes:", while 50 of 50 give no note.
    if (qsizetype(preview.lines.size()) < preview.changes)
        layout->addWidget(label(QStringLiteral("The first %1 of %2 changes:")
                                    .arg(preview.lines.size())
                                    .arg(preview.changes),
                                "PreviewShown"));
    auto* table = new QTableWidget(int(preview.lines.size()), 4, this);
    table->setObjectName(QStringLiteral("PreviewLines"));
    table->setHorizontalHeaderLabels({QStringLiteral("Record"), QStringLiteral("Field"),
                                      QStringLiteral("Before"), QStringLiteral("After")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setWordWrap(false);
    for (int r = 0; r < int(preview.lines.size()); ++r) {
        const BulkEdit::PreviewLine& line = preview.lines[size_t(r)];
        const QStringList texts{line.record, line.field, line.before, line.after};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setToolTip(texts[c]); // a long script shows whole on hover
            table->setItem(r, c, item);
        }
    }
    table->resizeColumnsToContents();
    // The cap follows the sizing to contents: a column 900 pixels wide shrinks to 240, one of 80
    // stays at 80. The last column then stretches over the width left.
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, std::min(table->columnWidth(c), 240));
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    QDialogButtonBox* box = buttons(this, preview.acceptText);
    // buttons() has made the accept button the default; with a warning that moves to Cancel, which
    // Enter then presses while no other button has the focus.
    if (!preview.warning.isEmpty()) {
        box->findChild<QPushButton*>(QStringLiteral("Accept"))->setDefault(false);
        box->button(QDialogButtonBox::Cancel)->setDefault(true);
    }
    layout->addWidget(box);
    resize(640, 400);
}
