#pragma once

#include <span>

// One field of a record page: the table column it shows, the edit box's name, the caption beside
// it, the box's hint (nullptr: none) and the caption control's name where it has one.
struct FieldSpec {
    int column;
    const char* box;
    const char* caption;
    const char* hint;
    const char* captionControl = nullptr;
};

using FieldSchema = std::span<const FieldSpec>;
