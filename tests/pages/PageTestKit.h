#pragma once

#include "AppHarness.h"
#include "DbFixtures.h"
#include "Find.h"
#include "store/models/RecordListModel.h"
#include "widgets/CellEdit.h"
#include "widgets/RecordListView.h"

#include <QFile>
#include <QTabWidget>
#include <QTest>

// Shared steps of the page tests: load a database through the menu, click list entries.
namespace PageTestKit {

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void showPage(AppHarness& app, int index) {
    app.find<QTabWidget>(QStringLiteral("Strony"))->setCurrentIndex(index);
}

// Writes the monster file and loads it with Load -> Default on the Monsters page.
inline QString loadMonsters(AppHarness& app, const QList<QByteArray>& lines,
                            const QString& name = QStringLiteral("mob_db.txt")) {
    const QString path = app.sandbox().writeFile(name, DbFixtures::file(lines));
    app.form().workspace().mobs.setPath(FilePath::fromUser(path));
    showPage(app, 0);
    app.trigger(QStringLiteral("ab1"));
    return path;
}

inline QString loadItems(AppHarness& app, const QList<QByteArray>& lines) {
    const QString path =
        app.sandbox().writeFile(QStringLiteral("item_db.txt"), DbFixtures::file(lines));
    app.form().workspace().items.setPath(FilePath::fromUser(path));
    showPage(app, 2);
    app.trigger(QStringLiteral("ab1"));
    showPage(app, 0);
    return path;
}

inline void clickEntry(RecordListView* list, int position) {
    // A list filled or shown a moment ago lays its entries out when events run.
    QCoreApplication::processEvents();
    const QModelIndex index = list->model()->index(position, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

inline QStringList entries(RecordListView* list) {
    QStringList result;
    for (int p = 0; p < list->recordModel()->count(); ++p)
        result.append(list->recordModel()->text(p));
    return result;
}

} // namespace PageTestKit
