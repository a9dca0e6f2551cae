#pragma once

#include "store/database/Workspace.h"
#include "store/text/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <vector>

// A whole editing session, one random command at a time, run against the workspace (a database
// of every kind of the table of kinds, the edit history, the real readers and writers on files in a
// folder) and against a simple model of what the user should see: the records, the unsaved state,
// what undo and redo would do, the encoding, and the bytes of every file. After each command the
// two are compared.
//
// The model knows the files because it writes them: a file is its records (each with the kept
// lines before it and the rest of its line) and the lines behind them, so what a load gives and
// what a save writes follow from a few plain rules instead of a second reader.
class RowSignatures;
class SortedRowOrder;

class RandomSession {
public:
    RandomSession(quint32 seed, const QString& folder);
    ~RandomSession();

    // Runs one command and compares; empty when the workspace and the model agree, else what
    // differs.
    QString step();
    // The commands run so far, one a line.
    const QStringList& log() const { return m_log; }

private:
    struct Record {
        QByteArray before;        // the kept lines before it, each ended by CR LF
        QList<QByteArray> fields; // columns 1 .. N-1
        QByteArray rest;          // the bytes of its line past the last field
        bool removed = false;
    };
    // What a database holds, or what a file holds (then nothing is removed).
    struct Records {
        QList<Record> records;
        QByteArray spareBefore; // lines before the spare row: a file of comments alone
        QByteArray trailing;    // lines behind the last record
    };
    struct Table {
        Records data;
        bool loaded = false;
        TextEncoding encoding = TextEncoding::Utf8;
        int path = 0;    // which of the kind's two files is its default path
        int origin = -1; // which file the records were read from or last saved to; -1 none
        quint64 version = 0;
        quint64 saved = 0;
    };
    using CellChange = std::pair<int, std::pair<QByteArray, QByteArray>>; // column: old, new
    struct RowChange {
        int row;
        std::vector<CellChange> cells;
    };
    struct Step {
        DbKind kind;
        QString text;
        bool appends;
        std::vector<RowChange> rows;
        quint64 versionBefore;
        quint64 versionAfter;
    };
    struct File {
        bool exists = false;
        Records data;
    };

    // Commands
    void load(DbKind kind);
    void unload(DbKind kind);
    void update(DbKind kind);
    void add(DbKind kind);
    void remove(DbKind kind);
    void addToDrop();
    void replace(DbKind kind);
    void undo();
    void redo();
    void save(DbKind kind);
    void saveCopy(DbKind kind);
    void failedSave(DbKind kind);
    void changeEncoding(DbKind kind);
    void changePath(DbKind kind);

    // The model's side of a change through the history.
    void change(DbKind kind, const QString& text, int row,
                const std::vector<std::pair<int, QByteArray>>& cells);
    RowChange rowChange(DbKind kind, int row,
                        const std::vector<std::pair<int, QByteArray>>& cells) const;
    void push(Step step);
    void append(DbKind kind, const QString& text,
                const std::vector<std::pair<int, QByteArray>>& cells);
    void apply(const Step& step, bool forward);
    void forget(DbKind kind);
    void writeFile(DbKind kind, const Records& data, int fileIndex);
    // A save of the table wrote the file: the model's file follows it.
    void writeFileOfModel(DbKind kind, int fileIndex);
    // Something the workspace did that the model never does (an error, a save that did not
    // fail): reported as the difference of this step.
    void unexpected(const QString& what) {
        if (m_problem.isEmpty())
            m_problem = what;
    }
    void randomFile(DbKind kind, int fileIndex);

    // Values as the pages would store them.
    QByteArray randomValue(DbKind kind, int column);
    QByteArray randomLines();
    QList<QByteArray> randomFields(DbKind kind);
    bool storable(DbKind kind, const QList<QByteArray>& fields) const;
    int randomRow(DbKind kind);

    // The model's rules.
    static QByteArray bytesOf(DbKind kind, const Records& data);
    static Records asWritten(const Records& data);
    QString compare();
    QString compareKind(DbKind kind);
    QString compareLookups(DbKind kind);

    Database& db(DbKind kind) { return m_ws.db(kind); }
    Table& table(DbKind kind) { return m_tables[size_t(kind)]; }
    QString pathOf(DbKind kind, int fileIndex) const;
    DbKind kindOfPath(const QString& path) const;
    FilePath filePathOf(DbKind kind, int fileIndex) const {
        return FilePath::fromUser(pathOf(kind, fileIndex));
    }
    void note(const QString& command) { m_log.append(command); }

    QRandomGenerator m_random;
    QString m_folder;
    Workspace m_ws;
    std::array<Table, KindCount> m_tables;
    std::map<QString, File> m_files; // by path: the two default files of each kind and a copy
    std::vector<Step> m_steps;
    size_t m_done = 0;
    quint64 m_nextVersion = 1;
    QStringList m_log;
    QString m_problem;
    // What the pages keep between commands, kept here the same way: a sorted order of column 2
    // (made again on an encoding change, as a page does) and the search's row signatures.
    struct Lookups {
        std::unique_ptr<SortedRowOrder> order;
        TextEncoding orderEncoding = TextEncoding::Utf8;
        std::unique_ptr<RowSignatures> signatures;
    };
    std::array<Lookups, KindCount> m_lookups;
};
