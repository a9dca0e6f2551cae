#pragma once

#include <QtGlobal>

#include <array>

// How a record's line falls apart into fields: at commas, except that the last two fields of a
// kind with scripts are brace-enclosed blocks whose commas belong to them. The reader splits every
// line this way, and a table splits the lines it keeps as read the same way when a cell is asked
// for, so both must share this code.
struct LineRule {
    // The item scripts: fields 18 and 19 (0-based 17 and 18).
    static constexpr int FirstScript = 17;
    static constexpr int SecondScript = 18;

    int fields = 0;
    bool scripts = false;

    int plainFields() const { return scripts ? FirstScript : fields; }
};

constexpr int MaxLineFields = 63;

// One record line taken apart. Field i (0-based) ends at end[i]; it starts one byte after the
// end of field i-1 (the comma), field 0 at the line's start. The second item script is the
// exception: it starts right at the end of the first, and the reader deletes its byte at
// deleteAt (the comma between the scripts) when deleteAt >= 0.
struct LineFields {
    int count = 0; // fields present; the others are empty
    std::array<const char*, MaxLineFields> end{};
    qsizetype deleteAt = -1;
    bool tooMany = false;
    const char* rest = nullptr; // with tooMany: where the bytes past the last field begin
};

// Stores the positions of the commas in [p, e) into ends[k], ends[k + 1], ... until limit
// positions are stored; returns the new k. Bytes up to readEnd may be loaded.
int findCommas(const char* p, const char* e, const char* readEnd, const char** ends, int k,
               int limit);

// The end offsets of the first fields of the line [b, e), up to field `fields`, none of them a
// script, counted from the byte before b, as a table keeps them: ends[0] = 0 (the removal mark
// before the line), then each field's end. Fields the line lacks are empty, each one byte behind
// the one before, up to ends[columns - 1].
void splitPlainEnds(const char* b, const char* e, const char* readEnd, int fields, quint32* ends,
                    int columns);

// Takes the fields of the logical line that ends at e, whose first k commas are in out.end
// already (all of its commas when k is below the number of plain fields).
void splitFrom(const LineRule& rule, const char* e, int k, LineFields& out);

// Takes the fields of the logical line [b, e) (no line break, no byte 26 in it). Bytes up to
// readEnd may be loaded.
void splitLine(const LineRule& rule, const char* b, const char* e, const char* readEnd,
               LineFields& out);
