/*
 * Serves a list from one byte buffer and a vector of end offsets. assign() and clear() change both
 * inside a model reset, so no view reads them half filled. data() decodes an entry only when it is
 * asked for.
 */
#include "store/models/TextListModel.h"

#include "store/text/CellText.h"

TextListModel::TextListModel(QObject* parent) : QAbstractListModel(parent) {}

int TextListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    return decodeCell(text(index.row()), m_encoding);
}

void TextListModel::clear() {
    beginResetModel();
    m_texts.clear();
    m_ends.clear();
    endResetModel();
}

void TextListModel::assign(size_t count,
                           const std::function<void(size_t i, QByteArray& out)>& writeText) {
    beginResetModel();
    m_texts.clear();
    m_ends.clear();
    m_ends.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        writeText(i, m_texts);
        m_ends.push_back(m_texts.size());
    }
    endResetModel();
}

QByteArrayView TextListModel::text(int position) const {
    // Texts "ab", "" and "c" have the ends 2, 2 and 3, so position 1 starts at 2 with length 0.
    const qsizetype begin = position == 0 ? 0 : m_ends[size_t(position - 1)];
    return QByteArrayView(m_texts.constData() + begin, m_ends[size_t(position)] - begin);
}
