/*
 * Moves one table row between its cells and a page's edit boxes, with the schema deciding which
 * boxes exist. show() fills the boxes from a row, and store() writes back what fields() gathers.
 * acceptEncoding() and acceptFields() only check and tell the user of one failure at a time;
 * store() asks neither of them, so a caller has to do so first.
 */
#include "widgets/FieldBoxes.h"

#include "store/format/FieldRefusal.h"
#include "store/table/TMatrix.h"
#include "widgets/CellEdit.h"
#include "widgets/Dialogs.h"

FieldBoxes::FieldBoxes(FieldSchema schema, QWidget* parent) : m_schema(schema) {
    int columns = 0;
    for (const FieldSpec& f : schema)
        columns = std::max(columns, f.column + 1);
    // Sized by the highest column, not by the number of fields: columns 1 to 5 give six slots,
    // slot 0 staying null. show() and fields() dereference every slot from 1 up, so the schema
    // must leave no gap.
    m_boxes.resize(size_t(columns), nullptr);
    for (const FieldSpec& f : schema) {
        auto* box = new CellEdit(parent);
        box->setObjectName(QLatin1String(f.box));
        if (f.hint)
            box->setToolTip(QString::fromUtf8(f.hint));
        m_boxes[size_t(f.column)] = box;
    }
}

void FieldBoxes::show(const TMatrix& table, int row) const {
    const TMatrix::RowView cells = table.rowView(row);
    for (size_t c = 1; c < m_boxes.size(); ++c)
        m_boxes[c]->showCell(cells.cell(int(c)), table.encoding());
}

std::vector<QByteArray> FieldBoxes::fields() const {
    std::vector<QByteArray> result;
    result.reserve(m_boxes.size() - 1);
    for (size_t c = 1; c < m_boxes.size(); ++c)
        result.push_back(m_boxes[c]->cell());
    return result;
}

void FieldBoxes::store(TMatrix& table, int row) const {
    const std::vector<QByteArray> values = fields();
    table.setFields(row, values);
}

QString FieldBoxes::fieldName(int column) const {
    for (const FieldSpec& f : m_schema) {
        if (f.column == column)
            return QString::fromUtf8(f.caption).trimmed();
    }
    // A column the schema lacks is named by its number: 7 gives "7".
    return QString::number(column);
}

void refuseEncoding(const QString& fieldName, Dialogs& dialogs) {
    dialogs.message(FieldRefusal::encodingCannotHold(fieldName));
}

bool acceptEncoding(const FieldBoxes& boxes, Dialogs& dialogs) {
    for (const FieldSpec& f : boxes.schema()) {
        if (!boxes.box(f.column)->encoded()) {
            refuseEncoding(boxes.fieldName(f.column), dialogs);
            return false;
        }
    }
    return true;
}

bool acceptFields(DbKind kind, std::span<const QByteArray> fields,
                  const std::function<QString(int column)>& nameOf, Dialogs& dialogs) {
    const FieldCheck check = CheckFields(kind, fields);
    if (!check)
        return true;
    dialogs.message(FieldRefusal::wouldNotReadBack(nameOf(check.column), check.problem));
    return false;
}
