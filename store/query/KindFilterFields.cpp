/*
 * Lists the names a query may use for a kind's fields, in schema order, with the drop groups last.
 * Spaces become "_" because a query is split at spaces. RecordFilter takes the first name that
 * fits, so the order settles which field a repeated name means.
 */
#include "store/query/KindFilterFields.h"

#include "store/format/KindFields.h"
#include "store/format/MonsterSchema.h"

#include <QString>

#include <algorithm>

std::vector<FilterField> filterFields(DbKind kind) {
    auto typed = [](const QByteArray& text) {
        return QString::fromUtf8(text.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
    };
    std::vector<FilterField> fields;
    const FieldSchema schema = kindInfo(kind).fields;
    for (const FieldSpec& f : schema) {
        const bool number = f.value == FieldValue::Number;
        const QString label = typed(fieldLabel(kind, f.column));
        fields.push_back({label, {f.column}, number});
        const QString caption = typed(f.caption);
        const auto sameCaption = [&](const FieldSpec& other) {
            return typed(other.caption).compare(caption, Qt::CaseInsensitive) == 0;
        };
        // The count includes the field itself, so 1 means the caption is its own; two fields
        // sharing a caption give 2 and go by their labels alone.
        if (caption != label && std::count_if(schema.begin(), schema.end(), sameCaption) == 1)
            fields.push_back({caption, {f.column}, number});
    }
    // Every drop slot's item at once, and every MVP slot's, named as their groups on the page.
    FilterField drops{QStringLiteral("Drop"), {}, true};
    FilterField mvpDrops{QStringLiteral("MVP_drop"), {}, true};
    for (const int item : kindInfo(kind).itemLinks)
        (item < mvpItemColumn(1) ? drops : mvpDrops).columns.push_back(item);
    for (FilterField* group : {&drops, &mvpDrops}) {
        // A kind without such item columns does not get the group's name.
        if (!group->columns.empty())
            fields.push_back(std::move(*group));
    }
    return fields;
}
