#pragma once

#include "store/format/DbFiles.h"

#include <QByteArray>
#include <QByteArrayView>

struct ExportSource;

// Records as comma-separated values for spreadsheets (RFC 4180): a header line of the fields'
// captions, then one line per record, each line ended by CR LF. Values are text in UTF-8, as the
// editor shows them; a value is put in double quotes (doubling the quotes inside) when it holds a
// comma, a quote or a line break, or starts or ends with a space or a tab, which spreadsheets
// would otherwise split or trim. With bom the file starts with UTF-8's byte order mark, by which
// Excel knows the text is UTF-8.
namespace CsvWriter {

// Throws EInOutError when the file cannot be written (the old one then stays as it was), and
// OperationCancelled when progress says so.
void write(const ExportSource& source, const FilePath& path, bool bom, const Progress& progress);

// The bytes write() writes.
QByteArray toBytes(const ExportSource& source, bool bom);

// Appends one value, quoted when it needs it.
void appendValue(QByteArray& out, QByteArrayView utf8);

} // namespace CsvWriter
