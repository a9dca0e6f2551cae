#include "shell/CheckWindow.h"

#include "forms/LintMessages.h"
#include "store/Lint.h"
#include "store/TextListModel.h"
#include "store/Workspace.h"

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
    B_CheckAgain = new QPushButton(QStringLiteral("Check again"), this);
    B_CheckAgain->setObjectName(QStringLiteral("B_CheckAgain"));
    B_CheckAgain->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(B_CheckAgain);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Findings, 1);
    layout->addLayout(bottom);
    resize(640, 360);
    connect(B_CheckAgain, &QPushButton::clicked, this, [this] { check(); });
    // Return and a double-click both activate a finding.
    connect(Findings, &QListView::activated, this,
            [this](const QModelIndex& at) { activate(at.row()); });
}

CheckWindow::~CheckWindow() = default;

void CheckWindow::check() {
    auto of = [](const Database& db) {
        return db.isLoaded() ? LintDatabase{&db.table(), db.corruptRows()} : LintDatabase{};
    };
    std::vector<QByteArray> texts;
    m_records.clear();
    lintDatabases(of(m_ws.mobs), of(m_ws.items), of(m_ws.skills), lintLayout(),
                  [&](const LintFinding& f) {
                      const TMatrix& t = m_ws.db(f.kind).table();
                      const QByteArray first =
                          f.firstRow >= 0 ? recordNoun(f.kind) + ' ' + t.cellBytes(f.firstRow, 1) +
                                                " (" + t.cellBytes(f.firstRow, 2) + ')'
                                          : QByteArray();
                      texts.push_back(recordNoun(f.kind) + ' ' + t.cellBytes(f.row, 1) + " (" +
                                      t.cellBytes(f.row, 2) + "): " + lintMessage(f, first));
                      m_records.emplace_back(f.kind, f.row);
                  });
    m_model->assign(texts.size(), [&](size_t i, QByteArray& out) { out += texts[i]; });
    Summary->setText(texts.empty() ? QStringLiteral("No problems found.")
                                   : QStringLiteral("%1 problems found. Double-click one (or press "
                                                    "Return) to show its record.")
                                         .arg(texts.size()));
    if (!texts.empty())
        Findings->setCurrentIndex(m_model->index(0));
}

void CheckWindow::activate(int position) {
    if (position < 0 || size_t(position) >= m_records.size())
        return;
    const auto [kind, row] = m_records[size_t(position)];
    // A record taken back since the check (an add undone) is gone: nothing to show.
    if (row <= m_ws.db(kind).last())
        emit showRecord(kind, row);
}
