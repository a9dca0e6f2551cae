#pragma once

#include <QByteArray>
#include <QObject>

// What the pages tell each other without knowing each other: which monster the Monsters page
// shows (the cells its ID and database-name boxes hold, as they are now), and requests to show
// a record on another page. The Monster skills page lists that monster's skills and adds skills
// to it; the Items page offers it as the target of Add to drop and jumps to the monsters that
// drop an item.
class PageLinks : public QObject {
    Q_OBJECT
public:
    // The Monsters page, when it shows a monster (byClick: a click in its list).
    void monsterShownAs(int row, const QByteArray& id, const QByteArray& dbName, bool byClick);
    // The Monsters page, when its ID or database-name box is typed into.
    void setMonsterKeys(const QByteArray& id, const QByteArray& dbName) {
        m_id = id;
        m_dbName = dbName;
    }
    int shownMonster() const { return m_row; }
    const QByteArray& shownMonsterId() const { return m_id; }
    const QByteArray& shownMonsterDbName() const { return m_dbName; }

    // Requests: the page that shows such records shows this one.
    void showMonster(int row);
    void showItemById(const QByteArray& id);

signals:
    void monsterShown(int row, bool byClick);
    void monsterRequested(int row);
    void itemRequested(const QByteArray& id);

private:
    int m_row = -1;
    QByteArray m_id;
    QByteArray m_dbName;
};
