#pragma once

#include "store/format/DbFiles.h"

#include <QByteArray>

struct ExportSource;

// Records as JSON, for web pages and scripts: one object that names the database file, its kind
// and the encoding its text was read in (and the query that chose the records, when one did),
// with the records in "records", an array of objects keyed by the fields' captions, one record a
// line. A number field whose value is a number JSON holds exactly (ExchangeFields::isJsonNumber)
// is a number; every other value is a string of its text as the editor shows it.
//
//   {"file":"mob_db.txt","kind":"mob","encoding":"UTF-8","records":[
//   {"ID":1001,"DB Name":"MOSSLING",...},
//   ...
//   ]}
namespace JsonWriter {

// Throws EInOutError when the file cannot be written (the old one then stays as it was), and
// OperationCancelled when progress says so.
void write(const ExportSource& source, const FilePath& path, const Progress& progress);

// The bytes write() writes.
QByteArray toBytes(const ExportSource& source);

// Appends text in UTF-8 as a JSON string, quotes included.
void appendString(QByteArray& out, QByteArrayView utf8);

} // namespace JsonWriter
