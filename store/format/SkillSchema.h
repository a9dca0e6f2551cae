#pragma once

#include "store/format/FieldSpec.h"

#include <array>

// One field of the skill record with the name of the caption beside its box.
struct SkillFieldSpec {
    FieldSpec field;
    const char* captionControl;
};

// The skill record: which column each edit box shows, the caption control beside it, its
// caption and its hint. Only the rate and the disturbance carry a hint.
inline constexpr std::array<SkillFieldSpec, 17> SkillFields = {{
    {{1, "skMID", "Monster ID ", nullptr, nullptr, FieldValue::Number}, "StaticText106"},
    {{2, "skMName", "Monster name ", nullptr}, "StaticText105"},
    {{3, "skState", "State ", nullptr}, "StaticText104"},
    {{4, "skSID", "Skill ID ", nullptr, nullptr, FieldValue::Number}, "StaticText103"},
    {{5, "skRate", "Rate ", "The rate of 10,000th of a minute", nullptr, FieldValue::Number},
     "StaticText102"},
    {{6, "skCasttime", "Casttime ", nullptr, nullptr, FieldValue::Number}, "StaticText101"},
    {{7, "skDelay", "Delay ", nullptr, nullptr, FieldValue::Number}, "StaticText100"},
    {{8, "skDist", "Disturbance ", "The disturbance possibility of"}, "StaticText99"},
    {{9, "skTarget", "Target ", nullptr}, "StaticText98"},
    {{10, "skCondT", "Condition type ", nullptr}, "StaticText97"},
    {{11, "skCondV", "Condition value ", nullptr, nullptr, FieldValue::Number}, "StaticText96"},
    {{12, "skV1", "Value 1 ", nullptr, nullptr, FieldValue::Number}, "StaticText95"},
    {{13, "skV2", "Value 2 ", nullptr, nullptr, FieldValue::Number}, "StaticText94"},
    {{14, "skV3", "Value 3 ", nullptr, nullptr, FieldValue::Number}, "StaticText93"},
    {{15, "skV4", "Value 4 ", nullptr, nullptr, FieldValue::Number}, "StaticText92"},
    {{16, "skV5", "Value 5 ", nullptr, nullptr, FieldValue::Number}, "StaticText91"},
    {{17, "skDummy", "Dummy ", nullptr}, "StaticText90"},
}};

// The same fields as the edit boxes see them.
inline constexpr std::array<FieldSpec, 17> SkillSchema = [] {
    std::array<FieldSpec, 17> fields{};
    for (size_t i = 0; i < SkillFields.size(); ++i)
        fields[i] = SkillFields[i].field;
    return fields;
}();

// Columns the page refers to by meaning.
enum SkillColumn { SkillMobId = 1, SkillMobName = 2, SkillState = 3, SkillId = 4 };
