#pragma once

#include "store/format/DbKinds.h"

#include <QByteArray>
#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class TextListModel;
struct Workspace;

// Options -> "Check databases": the findings of the database checks over the loaded databases,
// one a line. Activating a finding (double-click or Return) shows its record on its page; the
// window stays open beside the main window while the user fixes records, and "Check again"
// looks anew.
class CheckWindow : public QDialog {
    Q_OBJECT
public:
    CheckWindow(Workspace& ws, QWidget* mainWindow);
    ~CheckWindow() override;

    // Runs the checks and lists what they find.
    void check();
    int findingCount() const { return int(m_findings.size()); }

signals:
    void showRecord(DbKind kind, int row);

private:
    struct Finding {
        DbKind kind;
        int row;
        QByteArray text; // in the database's bytes
    };
    void activate(int position);
    void showFindings();
    void forgetFindings();

    Workspace& m_ws;
    std::unique_ptr<TextListModel> m_model;
    std::vector<Finding> m_findings; // by position
    QListView* Findings = nullptr;
    QLabel* Summary = nullptr;
    QPushButton* checkAgainButton = nullptr;
};
