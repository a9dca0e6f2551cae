// Where the named widgets of a Qt program stand on the screen: loaded into the program with
// LD_PRELOAD, it waits for SIGUSR1 and then writes, to the file TWK_LOCATE_OUT names, one line
// per shown widget that has an object name, "NAME X Y W H" in screen pixels, plus NAME.viewport
// for a scroll area and NAME.header[CAPTION] for each shown column header of a table (spaces
// in a caption become '_'). Top-level windows come as "window NAME X Y W H TITLE".
//
// bench/outside/run.sh loads it only into a first, untimed run of the program, to learn the
// layout; the runs it times start the program without it and find the same layout (same screen,
// same settings, same files). Until the signal comes it does nothing: the only trace of it in
// the program is a pipe that the event loop watches.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTableView>
#include <QTextStream>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int wake[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(wake[1], &c, 1);
}

void put(QTextStream& out, const QString& name, const QWidget* w, const QRect& local) {
    const qreal ratio = w->devicePixelRatioF();
    const QPoint at = w->mapToGlobal(local.topLeft());
    out << name << ' ' << qRound(at.x() * ratio) << ' ' << qRound(at.y() * ratio) << ' '
        << qRound(local.width() * ratio) << ' ' << qRound(local.height() * ratio);
}

void putHeader(QTextStream& out, const QString& name, const QTableView* table) {
    const QHeaderView* header = table->horizontalHeader();
    if (!header->isVisible() || !table->model())
        return;
    const QWidget* port = header->viewport();
    for (int v = 0; v < header->count(); ++v) {
        const int column = header->logicalIndex(v);
        if (header->isSectionHidden(column))
            continue;
        const QRect section = QRect(header->sectionViewportPosition(column), 0,
                                    header->sectionSize(column), port->height())
                                  .intersected(port->rect());
        if (section.isEmpty())
            continue;
        QString caption = table->model()->headerData(column, Qt::Horizontal).toString();
        caption.replace(QLatin1Char(' '), QLatin1Char('_'));
        put(out, name + QStringLiteral(".header[") + caption + QLatin1Char(']'), port, section);
        out << '\n';
    }
}

void dump() {
    // Whole or not at all: the reader waits for the file.
    QSaveFile file(qEnvironmentVariable("TWK_LOCATE_OUT"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        out << "window ";
        put(out, top->objectName().isEmpty() ? QStringLiteral("-") : top->objectName(), top,
            top->rect());
        out << ' ' << top->windowTitle() << '\n';
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (const QWidget* w : widgets) {
            if (!w->isVisible() || w->objectName().isEmpty())
                continue;
            const QString name = w->objectName();
            put(out, name, w, w->rect());
            out << '\n';
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
                put(out, name + QStringLiteral(".viewport"), area->viewport(),
                    area->viewport()->rect());
                out << '\n';
            }
            if (const auto* table = qobject_cast<const QTableView*>(w))
                putHeader(out, name, table);
        }
    }
    out.flush();
    file.commit();
}

void install() {
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char drained[64];
        while (read(wake[0], drained, sizeof drained) > 0) {
        }
        dump();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
