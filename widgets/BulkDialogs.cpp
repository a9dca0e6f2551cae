#include "widgets/BulkDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* checkBox(const QString& text, bool checked, QWidget* parent, const char* name) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QDialogButtonBox* buttons(QDialog* dialog, const QString& acceptText) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    box->addButton(acceptText, QDialogButtonBox::AcceptRole)->setDefault(true);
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
    m_field->addItem(QStringLiteral("All fields"));
    m_field->addItems(state.fields);
    m_field->setCurrentIndex(r.column);
    m_regularExpression = checkBox(QStringLiteral("Regular expression"), r.regularExpression, this,
                                   "RegularExpression");
    m_wholeField = checkBox(QStringLiteral("Whole field"), r.wholeField, this, "WholeField");
    m_matchCase = checkBox(QStringLiteral("Match case"), r.matchCase, this, "MatchCase");
    m_keyFields =
        checkBox(QStringLiteral("Also in the ID and DB Name"), r.keyFields, this, "KeyFields");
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
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("ChangeField"));
    m_field->addItems(state.fields);
    m_field->setCurrentIndex(std::max(state.request.column - 1, 0));
    m_change = new QComboBox(this);
    m_change->setObjectName(QStringLiteral("Change"));
    m_change->addItems({QStringLiteral("Set to"), QStringLiteral("Add"), QStringLiteral("Subtract"),
                        QStringLiteral("Multiply by")});
    m_change->setCurrentIndex(int(state.request.change));
    m_value = new QLineEdit(state.request.value, this);
    m_value->setObjectName(QStringLiteral("ChangeValue"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Field:"), m_field);
    form->addRow(QStringLiteral("Change:"), m_change);
    form->addRow(QStringLiteral("Value:"), m_value);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("%1 records selected.").arg(state.records), this));
    layout->addLayout(form);
    layout->addWidget(buttons(this, QStringLiteral("Change")));
}

void ChangeDialog::take(ChangeDialogState& state) const {
    state.request.column = m_field->currentIndex() + 1;
    state.request.change = BulkEdit::Change(m_change->currentIndex());
    state.request.value = m_value->text();
}
