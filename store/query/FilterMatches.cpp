/*
 * Keeps a filter's answer for each row and asks the filter only where none is held. A kept answer
 * counts only while the row's asked flag is set, so forgetting one means clearing that flag. Each
 * call first compares the table's generation, journal size and encoding with those last seen, and
 * catches up when one differs.
 */
#include "store/query/FilterMatches.h"

#include "store/query/RecordFilter.h"
#include "store/table/TMatrix.h"

FilterMatches::FilterMatches(QString query, std::shared_ptr<const RecordFilter> filter,
                             const TMatrix& table)
    : m_query(std::move(query)), m_filter(std::move(filter)), m_table(table),
      m_asked(size_t(table.rowCount()), false), m_kept(size_t(table.rowCount()), false),
      m_generation(table.generation()), m_journalSize(table.journalSize()),
      m_encoding(table.encoding()) {}

bool FilterMatches::matches(int row) {
    if (m_generation != m_table.generation() || m_journalSize != m_table.journalSize() ||
        m_encoding != m_table.encoding())
        catchUp();
    const size_t r = size_t(row);
    if (r >= m_asked.size()) {
        // Rows added since the flags were sized start as not asked.
        m_asked.resize(size_t(m_table.rowCount()), false);
        m_kept.resize(size_t(m_table.rowCount()), false);
        if (r >= m_asked.size())
            return m_filter->matches(m_table, row);
    }
    if (!m_asked[r]) {
        m_asked[r] = true;
        m_kept[r] = m_filter->matches(m_table, row);
    }
    return m_kept[r];
}

// Rows the journal names since the last look are asked again; a load or a reset starts a new
// generation, whose rows are all new, and text in another encoding may read otherwise.
void FilterMatches::catchUp() {
    if (m_generation != m_table.generation() || m_encoding != m_table.encoding()) {
        m_asked.assign(size_t(m_table.rowCount()), false);
        m_kept.assign(size_t(m_table.rowCount()), false);
    } else {
        for (qsizetype i = m_journalSize; i < m_table.journalSize(); ++i) {
            // Journal rows beyond the flags need no clearing, as they hold no answer yet.
            if (const size_t row = size_t(m_table.journalRow(i)); row < m_asked.size())
                m_asked[row] = false;
        }
    }
    m_generation = m_table.generation();
    m_journalSize = m_table.journalSize();
    m_encoding = m_table.encoding();
}
