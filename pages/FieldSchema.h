#pragma once

#include <span>

// What a field holds. The editor stores every field as typed; the checks of `tarnwick-db lint`
// (and the editor's own check of the databases) report a number field that is not a whole number.
enum class FieldValue { Text, Number };

// One field of a record page: the table column it shows, the edit box's name, the caption beside
// it, the box's hint (nullptr: none), the caption control's name where it has one, and what the
// field holds.
struct FieldSpec {
    int column;
    const char* box;
    const char* caption;
    const char* hint;
    const char* captionControl = nullptr;
    FieldValue value = FieldValue::Text;
};

using FieldSchema = std::span<const FieldSpec>;
