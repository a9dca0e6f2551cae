#pragma once

#include "widgets/Dialogs.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Edit -> "Replace…": what to find, what to put instead, in which field, and how.
class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    ReplaceDialog(const ReplaceDialogState& state, QWidget* parent);
    // The choices made, into state.
    void take(ReplaceDialogState& state) const;

private:
    QLineEdit* m_find;
    QLineEdit* m_replaceWith;
    QComboBox* m_field;
    QCheckBox* m_regularExpression;
    QCheckBox* m_wholeField;
    QCheckBox* m_matchCase;
    QCheckBox* m_keyFields;
    QCheckBox* m_onlyShown;
};

// "Change selected…": a field of the selected records set to a value, or for numbers changed by
// one. It may start on no field; Change waits until one is chosen.
class ChangeDialog : public QDialog {
    Q_OBJECT
public:
    ChangeDialog(const ChangeDialogState& state, QWidget* parent);
    void take(ChangeDialogState& state) const;

private:
    void follow();

    QComboBox* m_field;
    QComboBox* m_change;
    QLineEdit* m_value;
    QCheckBox* m_skipEmpty;
    QPushButton* m_accept = nullptr;
};

// The confirmation of Replace and Change selected: a warning to read first, the question, and
// the first changes, record, field, before and after. With a warning, Cancel is the default.
class ChangesPreviewDialog : public QDialog {
    Q_OBJECT
public:
    ChangesPreviewDialog(const ChangesPreview& preview, QWidget* parent);
};
