#pragma once

#include "AppHarness.h"
#include "store/format/DbKinds.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class CellEdit;
class QPushButton;
class RecordListView;
class RecordPage;

// A whole editing session through the main window, one random command at a time: the buttons and
// boxes of every page of records (the Monsters and Items pages, and any kind's page that is a
// RecordPage), the list filters typed and cleared, a cell of the table
// window, Replace and Change selected through their dialogs, undo and redo, loads, unloads and
// saves. Beside it runs a plain model of what the user should see: the records, the steps undo
// and redo walk, and the bytes a save writes. After each command the two are compared, and so are
// the list, its selection, the counters and the boxes of both pages, and the boxes shown.
//
// The model writes every file it loads, so it knows their records and their encoding: UTF-8
// text, except the monster file written in Shift-JIS now and then. It orders names by its own
// rule (ASCII letters folded to lower case, then code points) and matches filters by its own
// reading of the few queries it types.
class PageSession {
public:
    struct Options {
        // Filters typed into the pages' filter bars; off, the lists always show every record.
        bool filters = true;
    };
    PageSession(quint32 seed, Options options);
    ~PageSession();

    // Runs one command and compares; empty when the window and the model agree, else what
    // differs.
    QString step();
    // The commands run so far, one a line, the loads that start the session first.
    const QStringList& log() const { return m_log; }
    // How many commands acted since the start (a step that finds nothing to do runs none).
    qsizetype commandsRun() const { return m_log.size() - m_startingLoads; }

private:
    struct Record {
        QByteArray before;        // the kept lines before it, each ended by CR LF
        QList<QByteArray> fields; // columns 1 .. N-1
        bool removed = false;
    };
    struct Table {
        bool loaded = false;
        bool shiftJis = false;
        QList<Record> records;
        QByteArray trailing;  // kept lines behind the last record
        QByteArray endOfText; // from a Ctrl+Z at the start of a line to the end of the file
        quint64 version = 0;
        quint64 saved = 0;
        QString filter;    // what is typed in the page's filter bar
        QSet<int> touched; // rows changed since the filter was typed
        bool sortedByName = false;
    };
    struct Cell {
        int column;
        QByteArray before;
        QByteArray after;
    };
    struct RowChange {
        int row;
        std::vector<Cell> cells;
    };
    struct Step {
        DbKind kind;
        bool appends;
        std::vector<RowChange> rows;
        quint64 versionBefore;
        quint64 versionAfter;
    };
    using Cells = std::vector<std::pair<int, QByteArray>>;

    // Commands
    void load(DbKind kind);
    void unload(DbKind kind);
    void click(DbKind kind);
    void update(DbKind kind);
    void add(DbKind kind);
    void remove(DbKind kind);
    void addToDrop();
    void typeFilter(DbKind kind);
    void clearFilter(DbKind kind);
    void sort(DbKind kind);
    void cellEdit(DbKind kind);
    void replace(DbKind kind);
    void changeSelected(DbKind kind);
    void undo();
    void redo();
    void save(DbKind kind);

    // The model's side of a change through the history.
    void change(DbKind kind, int row, const Cells& cells);
    void changeMany(DbKind kind, const std::vector<std::pair<int, Cells>>& rows);
    void append(DbKind kind, const Cells& cells);
    void push(Step step);
    void apply(const Step& step, bool forward);
    void forget(DbKind kind);
    // The record a page's command acts on: the selected entry's record when it is the one the
    // boxes show, else the record shown (-1: refused with a message saying why, or nothing).
    int rowOnScreen(DbKind kind);
    // A command whose record the filter hides may act or say why it cannot: the model follows
    // what the database shows, and asks for the message when it did not act.
    void actedOnHidden(DbKind kind, int row, const Cells& cells);

    // What the window shows against the model.
    QString compare();
    QString compareRecords(DbKind kind);
    QString compareScreen(DbKind kind);
    QString compareDialogs();
    QString compareFile(DbKind kind);

    // Files and values.
    QByteArray randomFile(DbKind kind);
    QByteArray randomName(DbKind kind);
    QByteArray randomNumber();
    QList<QByteArray> randomFields(DbKind kind, int id);
    QByteArray bytesOf(const Table& t) const;
    QString decode(DbKind kind, const QByteArray& bytes) const;
    QByteArray encode(DbKind kind, const QString& text) const;
    bool matches(DbKind kind, int row) const;
    static QString sortKey(const QString& name);

    // The window's parts.
    RecordPage& page(DbKind kind);
    RecordListView& list(DbKind kind);
    void showPage(DbKind kind);
    void clickButton(QPushButton* button);
    CellEdit* box(DbKind kind, int column);
    QString pathOf(DbKind kind);

    Table& table(DbKind kind) { return m_tables[size_t(kind)]; }
    const Table& table(DbKind kind) const { return m_tables[size_t(kind)]; }
    void note(const QString& command) { m_log.append(command); }
    void expectMessage(const QString& start) { m_expected.append(start); }
    void unexpected(const QString& what) {
        if (m_problem.isEmpty())
            m_problem = what;
    }

    Options m_options;
    QRandomGenerator m_random;
    AppHarness m_app;
    std::vector<DbKind> m_kinds; // the kinds of the pages of records
    std::array<Table, KindCount> m_tables;
    std::vector<Step> m_steps;
    size_t m_done = 0;
    quint64 m_nextVersion = 1;
    int m_nextId = 5000;
    DbKind m_savedKind = DbKind::Mob; // the database the last save wrote, checked byte by byte
    bool m_savedNow = false;
    QStringList m_expected; // the starts of the messages this command may show
    QStringList m_log;
    qsizetype m_startingLoads = 0;
    QString m_problem;
};
