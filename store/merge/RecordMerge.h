#pragma once

#include "store/format/DbFiles.h"
#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

// The three files of a merge, by their part in it.
enum class MergeSide { Base, Ours, Theirs };

// How the bytes of the three files read as text, so that files in different encodings compare
// as text: equal bytes are always the same value; different bytes are the same value when they
// show the same text, each in its file's encoding.
class MergeTexts {
public:
    MergeTexts(DbKind kind, std::array<TextEncoding, 3> encodings)
        : m_kind(kind), m_encodings(encodings) {}

    DbKind kind() const { return m_kind; }
    TextEncoding encoding(MergeSide side) const { return m_encodings[size_t(side)]; }
    // The bytes of another file can go into OURS as they are.
    bool sameAsOurs(MergeSide side) const { return encoding(side) == encoding(MergeSide::Ours); }
    bool same(QByteArrayView a, MergeSide sideA, QByteArrayView b, MergeSide sideB) const;
    // A value of another file in OURS' encoding; oursCell is the value OURS holds there (its
    // bytes tell how a table that reads cell by cell shows it). Nothing when OURS' encoding
    // cannot hold its text.
    std::optional<QByteArray> forOurs(QByteArrayView value, MergeSide from,
                                      QByteArrayView oursCell = {}) const;

private:
    DbKind m_kind;
    std::array<TextEncoding, 3> m_encodings;
};

// A field both sides changed, each in its own way. Column columns() stands for the bytes past
// the record's last field.
struct FieldClash {
    int column = 0;
    QByteArray base, ours, theirs;
    bool hasBase = true;
    bool unstorable = false; // theirs' value cannot be stored in OURS' encoding
};

// What a merge makes of one record that both sides hold.
struct RecordOutcome {
    enum Kind {
        KeepOurs,   // OURS' line as it stands
        TakeTheirs, // THEIRS' line as it stands (the encodings are the same)
        Compose,    // a line put together from both: line
        Conflict,   // line is OURS' side of it, theirsLine THEIRS', each with the other's
                    // changes that do not clash
    };
    Kind kind = KeepOurs;
    QByteArray line;
    QByteArray theirsLine;
    std::vector<FieldClash> clashes;
    std::vector<int> fromTheirs; // the columns THEIRS changed, ascending
};

// The field-by-field merge of one record's lines (their contents, without line ends): a field
// changed on one side takes that change, changed alike on both the change, changed differently
// a clash. Without a base (a record added on both sides) every field the sides hold differently
// clashes.
RecordOutcome mergeRecord(const MergeTexts& texts, const QByteArrayView* base, QByteArrayView ours,
                          QByteArrayView theirs);

// The columns where two records differ (columns() for the rest of the line).
std::vector<int> changedColumns(const MergeTexts& texts, QByteArrayView a, MergeSide sideA,
                                QByteArrayView b, MergeSide sideB);

// Two records hold the same values, each read in its file's encoding.
bool sameRecord(const MergeTexts& texts, QByteArrayView a, MergeSide sideA, QByteArrayView b,
                MergeSide sideB);

// A block of lines that hold no record (comments and empty lines before a record, or at the end
// of a file), as the lines' contents each followed by LF.
struct BlockOutcome {
    enum Kind { Ours, Theirs, Conflict };
    Kind kind = Ours;
    QByteArray theirs;       // Theirs: the lines in OURS' encoding
    bool unstorable = false; // Conflict: THEIRS' lines cannot be stored in OURS' encoding
};
// Three-way: changed on one side only takes that side; changed on both, differently, clashes. A
// side without the block (its record is not there) holds it empty.
BlockOutcome mergeBlock(const MergeTexts& texts, QByteArrayView base, QByteArrayView ours,
                        QByteArrayView theirs);
bool sameBlock(const MergeTexts& texts, QByteArrayView a, MergeSide sideA, QByteArrayView b,
               MergeSide sideB);
