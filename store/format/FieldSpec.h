#pragma once

#include <array>
#include <cstddef>
#include <span>

// What a field holds. The editor stores every field as typed; the checks of `tarnwick-db lint`
// (and the editor's own check of the databases) report a number field that is not a whole number.
enum class FieldValue { Text, Number };

// One field of a record, as its page shows it: the table column it shows, the edit box's name, the
// caption beside it, the box's hint (nullptr: none), the caption control's name where it has one,
// and what the field holds.
struct FieldSpec {
    int column;
    const char* box;
    const char* caption;
    const char* hint;
    const char* captionControl = nullptr;
    FieldValue value = FieldValue::Text;
};

using FieldSchema = std::span<const FieldSpec>;

// True when the schema names each column 1 .. columns - 1 exactly once: a kind's fields and its
// column count are checked against each other when the program is built.
constexpr bool coversColumns(FieldSchema schema, int columns) {
    if (int(schema.size()) != columns - 1)
        return false;
    for (int c = 1; c < columns; ++c) {
        int seen = 0;
        for (const FieldSpec& f : schema)
            seen += f.column == c ? 1 : 0;
        if (seen != 1)
            return false;
    }
    return true;
}
