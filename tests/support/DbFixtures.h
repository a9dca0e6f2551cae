#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// Builds database lines for tests: a record of `fields` fields, all "0" unless given.
namespace DbFixtures {

inline QByteArray line(int fieldCount, const QMap<int, QByteArray>& values) {
    QByteArray result;
    for (int f = 1; f <= fieldCount; ++f) {
        if (f > 1)
            result += ',';
        result += values.value(f, "0");
    }
    return result;
}

// A monster: ID, database name, name, then zeros; drop item IDs by slot (1..8) if given.
inline QByteArray mob(const QByteArray& id, const QByteArray& db, const QByteArray& name,
                      const QMap<int, QByteArray>& more = {}) {
    QMap<int, QByteArray> v = more;
    v[1] = id;
    v[2] = db;
    v[3] = name;
    return line(55, v);
}

inline QByteArray item(const QByteArray& id, const QByteArray& db, const QByteArray& name,
                       const QMap<int, QByteArray>& more = {}) {
    QMap<int, QByteArray> v = more;
    v[1] = id;
    v[2] = db;
    v[3] = name;
    v.insert(18, v.value(18, "{}"));
    v.insert(19, v.value(19, "{}"));
    return line(19, v);
}

inline QByteArray skill(const QByteArray& mobId, const QByteArray& mobName,
                        const QByteArray& skillId, const QMap<int, QByteArray>& more = {}) {
    QMap<int, QByteArray> v = more;
    v[1] = mobId;
    v[2] = mobName;
    v[4] = skillId;
    return line(17, v);
}

// Lines joined with CR LF, each terminated.
inline QByteArray file(const QList<QByteArray>& lines) {
    QByteArray result;
    for (const QByteArray& l : lines)
        result += l + "\r\n";
    return result;
}

} // namespace DbFixtures
