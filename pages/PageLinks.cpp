/*
 * Relays requests between pages as signals. Row and keys are stored before monsterShown goes out,
 * because receivers read them back.
 */
#include "pages/PageLinks.h"

void PageLinks::monsterShownAs(int row, const QByteArray& id, const QByteArray& dbName,
                               bool byClick) {
    m_row = row;
    setMonsterKeys(id, dbName);
    emit monsterShown(row, byClick);
}

void PageLinks::showMonster(int row) {
    emit monsterRequested(row);
}

void PageLinks::showItemById(const QByteArray& id) {
    emit itemRequested(id);
}
