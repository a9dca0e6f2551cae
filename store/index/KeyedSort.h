#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

// Rows in the byte order of their keys, which must all differ, with the keys made and compared on
// several threads: a list of a million entries takes its order anew in tens of milliseconds,
// where one thread took hundreds, and the window does not freeze meanwhile. The key function must
// only read what nothing changes while it runs. Rows in that order already come back as they are
// after a check of each neighbouring pair.
namespace KeyedSort {

using KeyFunction = std::function<void(QByteArray& key, int row)>;

// rows: each once.
std::vector<int> sorted(std::vector<int> rows, const KeyFunction& key);

} // namespace KeyedSort
