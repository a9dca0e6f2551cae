#pragma once

// Finding the program's controls by their names, as a user finds them by their captions.
#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#include "store/format/ItemSchema.h"
#include "store/format/MonsterSchema.h"
#include "store/format/SkillSchema.h"
#include "widgets/CellEdit.h"

#include <QObject>

template <class T> T* named(const QObject* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

inline FieldSchema schemaOf(const MonsterPage*) {
    return MonsterSchema;
}
inline FieldSchema schemaOf(const ItemPage*) {
    return ItemSchema;
}
inline FieldSchema schemaOf(const SkillPage*) {
    return SkillSchema;
}

// The edit box of a column of the page's record.
template <class Page> CellEdit* boxOf(const Page* page, int column) {
    for (const FieldSpec& f : schemaOf(page)) {
        if (f.column == column)
            return named<CellEdit>(page, f.box);
    }
    qFatal("no box for column %d", column);
}
