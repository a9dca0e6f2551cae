#pragma once

// The page schemas by database kind, for code that works on any kind (the database checks and
// the record diff). Header only, with no widgets: tarnwick-db includes it too.

#include "forms/ItemSchema.h"
#include "forms/MonsterSchema.h"
#include "forms/SkillSchema.h"
#include "store/DbFiles.h"
#include "store/Lint.h"
#include "store/RecordDiff.h"
#include "store/RecordFilter.h"
#include "widgets/FieldSchema.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

inline FieldSchema schemaOf(DbKind kind) {
    switch (kind) {
    case DbKind::Mob:
        return MonsterSchema;
    case DbKind::Item:
        return ItemSchema;
    case DbKind::Skill:
        return SkillSchema;
    }
    return {};
}

inline const FieldSpec* fieldOf(DbKind kind, int column) {
    for (const FieldSpec& f : schemaOf(kind)) {
        if (f.column == column)
            return &f;
    }
    return nullptr;
}

// The number fields of a kind, in column order.
inline std::vector<int> numberColumns(DbKind kind) {
    std::vector<int> columns;
    for (const FieldSpec& f : schemaOf(kind)) {
        if (f.value == FieldValue::Number)
            columns.push_back(f.column);
    }
    std::sort(columns.begin(), columns.end());
    return columns;
}

// What the checks need to know of the columns; the spans point into storage that lives as long
// as the program.
inline LintLayout lintLayout() {
    static const std::vector<int> mob = numberColumns(DbKind::Mob);
    static const std::vector<int> item = numberColumns(DbKind::Item);
    static const std::vector<int> skill = numberColumns(DbKind::Skill);
    return {mob, item, skill, MonsterItemColumns, SkillMobId};
}

// A skill is known by its monster and its skill ID; monsters and items by their ID.
inline DiffKey diffKeyOf(DbKind kind) {
    return kind == DbKind::Skill ? DiffKey{SkillMobId, SkillId} : DiffKey{1, 0};
}

// A field's caption without its trailing spaces. The drop slots share their row captions
// ("First" names an item box and a chance box), so their group and box are added to them:
// "First drop item", "First drop %", "Second MVP item".
inline QByteArray fieldLabel(DbKind kind, int column) {
    const FieldSpec* f = fieldOf(kind, column);
    if (!f)
        return "field " + QByteArray::number(column);
    QByteArray label = QByteArray(f->caption).trimmed();
    if (kind != DbKind::Mob)
        return label;
    for (size_t i = 0; i < MonsterItemColumns.size(); ++i) {
        const int item = MonsterItemColumns[i];
        if (column != item && column != item + 1)
            continue;
        label += i < 8 ? " drop" : " MVP";
        label += column == item ? " item" : " %";
    }
    return label;
}

// The names a filter knows a kind's fields by: each field's label ("First_drop_item"), and its
// caption where no other field has that caption ("Job_Expierience"), with "_" for the spaces.
inline std::vector<FilterField> filterFields(DbKind kind) {
    auto typed = [](const QByteArray& text) {
        return QString::fromUtf8(text.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    std::vector<FilterField> fields;
    const FieldSchema schema = schemaOf(kind);
    for (const FieldSpec& f : schema) {
        const bool number = f.value == FieldValue::Number;
        const QString label = typed(fieldLabel(kind, f.column));
        fields.push_back({label, f.column, number});
        const QString caption = typed(f.caption);
        const auto sameCaption = [&](const FieldSpec& other) {
            return typed(other.caption).compare(caption, Qt::CaseInsensitive) == 0;
        };
        if (caption != label && std::count_if(schema.begin(), schema.end(), sameCaption) == 1)
            fields.push_back({caption, f.column, number});
    }
    return fields;
}
