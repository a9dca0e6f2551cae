#pragma once

#include "store/format/DbFiles.h"
#include "store/format/FieldSpec.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CellEdit;
class QWidget;
class TMatrix;
class Dialogs;

// The edit boxes of one page, one per schema field. Showing, storing and checking loop over the
// schema, so a field is named once.
class FieldBoxes {
public:
    FieldBoxes(FieldSchema schema, QWidget* parent);

    CellEdit* box(int column) const { return m_boxes[size_t(column)]; }
    FieldSchema schema() const { return m_schema; }

    // Cells 1..N-1 of row into the boxes; column 0 is never shown.
    void show(const TMatrix& table, int row) const;
    // The boxes' bytes, columns 1..N-1 in order.
    std::vector<QByteArray> fields() const;
    // Stores the boxes into row; column 0 is never written.
    void store(TMatrix& table, int row) const;

    // The caption of a column without its trailing blanks, to name the field in a message.
    QString fieldName(int column) const;

private:
    FieldSchema m_schema;
    std::vector<CellEdit*> m_boxes; // indexed by column; [0] unused
};

// Refuses a box whose text the database's encoding cannot hold: shows a message naming the field
// and returns false.
bool acceptEncoding(const FieldBoxes& boxes, Dialogs& dialogs);
// Says that the named field holds a character the database's encoding cannot hold.
void refuseEncoding(const QString& fieldName, Dialogs& dialogs);

// Refuses values that would not read back from the file: shows a message naming the field and
// returns false. Returns true when every field can be stored.
bool acceptFields(DbKind kind, std::span<const QByteArray> fields,
                  const std::function<QString(int column)>& nameOf, Dialogs& dialogs);
