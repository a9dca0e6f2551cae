#pragma once

#include "store/text/TextEncoding.h"

#include <QString>

#include <memory>
#include <vector>

class RecordFilter;
class TMatrix;

// What a filter said of each record of a table, asked once a record. The record list of a page
// and its table window filter by one query, each in its own order: either finds the answers the
// other has asked for already. A record changed since it was asked (the table's journal says
// which), or any record after a load or a change of the cells' encoding, is asked again.
class FilterMatches {
public:
    FilterMatches(QString query, std::shared_ptr<const RecordFilter> filter, const TMatrix& table);

    bool matches(int row);
    const QString& query() const { return m_query; }
    const std::shared_ptr<const RecordFilter>& filter() const { return m_filter; }

private:
    void catchUp();

    QString m_query;
    std::shared_ptr<const RecordFilter> m_filter;
    const TMatrix& m_table;
    std::vector<bool> m_asked; // by row
    std::vector<bool> m_kept;
    quint64 m_generation;
    qsizetype m_journalSize;
    TextEncoding m_encoding;
};
