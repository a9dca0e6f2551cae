#pragma once

#include "ScriptedDialogs.h"
#include "shell/MainWindow.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A fresh configuration folder for one test: XDG_CONFIG_HOME points into a temporary folder, so
// the settings file of the program under test is <configDir>/TWK.cfg.
class ConfigSandbox {
public:
    ConfigSandbox();
    ~ConfigSandbox();
    QString configDir() const { return m_dir.path() + QStringLiteral("/config"); }
    QString settingsPath() const { return configDir() + QStringLiteral("/TWK.cfg"); }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Writes a file below the sandbox (creating folders) and returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    void writeSettings(const QByteArray& bytes) const;
    QByteArray readSettings() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome;
};

// The real main window with scripted dialogs, started as the program starts it.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();
    // Runs startUp; returns its result. The main window is shown only when it succeeds.
    bool start();
    MainWindow& form() { return *m_form; }
    ScriptedDialogs& dialogs() { return m_dialogs; }
    ConfigSandbox& sandbox() { return m_sandbox; }

    template <class T> T* find(const QString& name) const { return m_form->findChild<T*>(name); }
    // Triggers a menu action by object name, checking that it exists and is enabled.
    void trigger(const QString& actionName);

private:
    ConfigSandbox m_sandbox;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_form;
};
