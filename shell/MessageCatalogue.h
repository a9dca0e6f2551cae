#pragma once

#include <QString>

class TMatrix;

// The text of a numbered user message. Numbers 17, 18 and 19 are composed from the row behind
// the last row of `table` (the item, skill and monster table respectively); the others ignore it.
QString MessageText(int number, const TMatrix* table = nullptr);
