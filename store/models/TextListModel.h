#pragma once

#include "store/text/TextEncoding.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <functional>
#include <vector>

// A list of texts kept as they were when the list was filled (all in one buffer, so a list of a
// million entries costs two allocations). The texts are bytes, shown decoded.
class TextListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TextListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void clear();
    // Replaces the entries: one per writer call, each writing its text to the end of `out`.
    void assign(size_t count, const std::function<void(size_t i, QByteArray& out)>& writeText);
    int count() const { return int(m_ends.size()); }
    // The texts show in this encoding (that of the table they come from); the owner redraws.
    void setEncoding(TextEncoding encoding) { m_encoding = encoding; }
    QByteArrayView text(int position) const;

private:
    QByteArray m_texts;
    std::vector<qsizetype> m_ends;
    TextEncoding m_encoding = TextEncoding::Utf8;
};
