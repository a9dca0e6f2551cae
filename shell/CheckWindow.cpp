/*
 * Runs the database checks and lists what they find, one line for each finding, where a line's
 * position is also its index in m_findings. check() collects the findings anew as bytes with their
 * kind and row, showFindings() decodes them for the model, and activate() turns a position back
 * into a record for the showRecord signal. A load or reset of a database empties both lists,
 * because the stored rows may then name other records.
 */
#include "shell/CheckWindow.h"

#include "store/checks/Lint.h"
#include "store/checks/LintText.h"
#include "store/database/Workspace.h"
#include "store/models/TextListModel.h"
#include "store/text/CellText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

CheckWindow::CheckWindow(Workspace& ws, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Window), m_ws(ws), m_model(std::make_unique<TextListModel>()) {
    setObjectName(QStringLiteral("CheckWindow"));
    setWindowTitle(QStringLiteral("Check databases"));
    Findings = new QListView(this);
    Findings->setObjectName(QStringLiteral("Findings"));
    Findings->setModel(m_model.get());
    Findings->setUniformItemSizes(true);
    Findings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    checkAgainButton = new QPushButton(QStringLiteral("Check again"), this);
    checkAgainButton->setObjectName(QStringLiteral("B_CheckAgain"));
    // In a dialog an auto-default button would answer Return, which here has to activate the
    // current finding.
    checkAgainButton->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(checkAgainButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Findings, 1);
    layout->addLayout(bottom);
    resize(640, 360);
    connect(checkAgainButton, &QPushButton::clicked, this, [this] { check(); });
    // Return and a double-click both activate a finding.
    connect(Findings, &QListView::activated, this,
            [this](const QModelIndex& at) { activate(at.row()); });
    // A new encoding leaves the rows valid, so the findings are decoded again from their bytes
    // without another check.
    for (Database* db : m_ws.all()) {
        connect(db, &Database::loaded, this, &CheckWindow::forgetFindings);
        connect(db, &Database::reset, this, &CheckWindow::forgetFindings);
        connect(db, &Database::encodingChanged, this, &CheckWindow::showFindings);
    }
}

// Defined here, where TextListModel is a complete type, as the unique_ptr needs to delete it.
CheckWindow::~CheckWindow() = default;

void CheckWindow::check() {
    // A database that is not loaded keeps its place in the array as an empty LintDatabase, so the
    // index by kind still holds.
    auto of = [](const Database& db) {
        return db.isLoaded() ? LintDatabase{&db.table(), db.corruptRows()} : LintDatabase{};
    };
    m_findings.clear();
    LintDatabases given;
    for (const KindInfo& info : DbKinds)
        given[size_t(info.kind)] = of(m_ws.db(info.kind));
    lintDatabases(given, [&](const LintFinding& f) {
        const TMatrix& t = m_ws.db(f.kind).table();
        // Names the other record a finding refers to; a negative firstRow means there is none and
        // leaves it empty. With the noun "item" and the cells 501 and Apple it gives "item 501
        // (Apple)".
        const QByteArray first = f.firstRow >= 0 ? QByteArray(kindInfo(f.kind).findingNoun) + ' ' +
                                                       t.cellBytes(f.firstRow, 1) + " (" +
                                                       t.cellBytes(f.firstRow, 2) + ')'
                                                 : QByteArray();
        m_findings.push_back({f.kind, f.row,
                              QByteArray(kindInfo(f.kind).findingNoun) + ' ' +
                                  t.cellBytes(f.row, 1) + " (" + t.cellBytes(f.row, 2) +
                                  "): " + lintMessage(f, first)});
    });
    showFindings();
    const qsizetype count = qsizetype(m_findings.size());
    Summary->setText(
        count == 0 ? QStringLiteral("No problems found.")
                   : QStringLiteral("%1 %2 found. Double-click one (or press Return) "
                                    "to show its record.")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("problem") : QStringLiteral("problems")));
    // Makes the first finding current so that Return works at once; an empty list has no index 0.
    if (count > 0)
        Findings->setCurrentIndex(m_model->index(0));
}

// Each finding reads in the encoding its database is shown in.
void CheckWindow::showFindings() {
    m_model->assign(m_findings.size(), [&](size_t i, QByteArray& out) {
        const Finding& f = m_findings[i];
        out += decodeCell(f.text, m_ws.db(f.kind).encoding()).toUtf8();
    });
}

// Rows name other records once a database was loaded or unloaded: the old findings go.
void CheckWindow::forgetFindings() {
    // With nothing listed the summary stays as it is, so "No problems found." is not replaced.
    if (m_findings.empty())
        return;
    m_findings.clear();
    m_model->clear();
    Summary->setText(QStringLiteral("A database was loaded or unloaded since this check. Press "
                                    "Check again to see what it finds now."));
}

void CheckWindow::activate(int position) {
    // An invalid index has row -1.
    if (position < 0)
        return;
    if (position >= int(m_findings.size()))
        return;
    // A copy, so the values outlive a change to m_findings while the signal is handled.
    const auto [kind, row, text] = m_findings[size_t(position)];
    // A record taken back since the check (an add undone) is gone: nothing to show.
    if (row <= m_ws.db(kind).last())
        emit showRecord(kind, row);
}
