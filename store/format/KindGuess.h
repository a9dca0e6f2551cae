#pragma once

#include "store/format/DbKinds.h"

#include <QByteArrayView>

#include <optional>

// Which kind of database a file's lines look like, to catch a file loaded on the wrong page: a
// monster skill file read as monsters would gain 38 empty fields on every line at the next save.
namespace KindGuess {

// Enough of a file's start to judge by.
constexpr qsizetype HeadBytes = qsizetype(64) << 10;

// Another kind whose field count the record lines of head fit much better than kind's: it fits
// at least half of them, and four times as many as kind does. Nothing when kind fits well enough
// or no kind fits. head may end inside a line; that line is not judged.
std::optional<DbKind> betterKind(DbKind kind, QByteArrayView head);

// The kind whose field count most of the record lines of head fit (at least half of them), for
// a command told to work the kind out; nothing when no kind does.
std::optional<DbKind> likelyKind(QByteArrayView head);

} // namespace KindGuess
