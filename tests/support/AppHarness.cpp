/*
 * Points XDG_CONFIG_HOME at a test directory while a sandbox lives, and drives the main window by
 * action name. Failed writes and unusable actions abort the test run.
 */
#include "AppHarness.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

ConfigSandbox::ConfigSandbox() {
    // An unset variable and an empty one both read as empty bytes, so this flag tells the
    // destructor whether to restore or unset.
    m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
}

ConfigSandbox::~ConfigSandbox() {
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString ConfigSandbox::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString p = QDir::isAbsolutePath(name) ? name : path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(p));
    return p;
}

void ConfigSandbox::writeSettings(const QByteArray& bytes) const {
    writeFile(settingsPath(), bytes);
}

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ConfigSandbox::readSettings() const {
    QFile f(settingsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

AppHarness::AppHarness() : m_form(std::make_unique<MainWindow>(m_dialogs)) {}

AppHarness::~AppHarness() = default;

bool AppHarness::start() {
    const bool ok = m_form->startUp();
    if (ok)
        m_form->show();
    return ok;
}

void AppHarness::trigger(const QString& actionName) {
    auto* action = m_form->findChild<QAction*>(actionName);
    if (!action)
        qFatal("no action %s", qPrintable(actionName));
    // Triggering a disabled action does nothing in Qt, so a test would carry on without the step
    // it asked for.
    if (!action->isEnabled())
        qFatal("action %s is disabled", qPrintable(actionName));
    action->trigger();
}
