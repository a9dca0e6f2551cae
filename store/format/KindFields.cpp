/*
 * Answers questions about a kind's fields by searching its schema on each call. Columns count from
 * 1, so column 0 finds no field and fieldLabel falls back to "field 0".
 */
#include "store/format/KindFields.h"

#include "store/format/MonsterSchema.h"

#include <QString>

#include <algorithm>

const FieldSpec* fieldOf(DbKind kind, int column) {
    for (const FieldSpec& f : kindInfo(kind).fields) {
        if (f.column == column)
            return &f;
    }
    return nullptr;
}

std::vector<int> numberColumns(DbKind kind) {
    std::vector<int> columns;
    for (const FieldSpec& f : kindInfo(kind).fields) {
        if (f.value == FieldValue::Number)
            columns.push_back(f.column);
    }
    // Schemas follow screen order: the item schema lists 13, 17, 15, 16, 14, which becomes 13 to
    // 17 here.
    std::sort(columns.begin(), columns.end());
    return columns;
}

QByteArray fieldLabel(DbKind kind, int column) {
    const FieldSpec* f = fieldOf(kind, column);
    if (!f)
        return "field " + QByteArray::number(column);
    QByteArray label = QByteArray(f->caption).trimmed();
    for (const int item : kindInfo(kind).itemLinks) {
        if (column != item && column != item + 1)
            continue;
        // Column 31 matches link 30, below 50, giving "First drop %"; column 50 gives "First MVP
        // item".
        label += item < mvpItemColumn(1) ? " drop" : " MVP";
        label += column == item ? " item" : " %";
    }
    return label;
}

QStringList fieldLabels(DbKind kind) {
    QStringList labels;
    for (int column = 1; column < kindInfo(kind).columns(); ++column)
        labels.append(QString::fromUtf8(fieldLabel(kind, column)));
    return labels;
}
