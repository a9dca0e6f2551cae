#pragma once

#include "store/io/FilePath.h"

#include <QString>
#include <stdexcept>

// The errors a command can end with. The main window's error catcher shows what() plus ".".
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }
    // The file the error concerns, empty when none. Whoever knows the file names it on the way
    // out, so the error box can say which file failed.
    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

private:
    QString m_text;
    QString m_path;
};

// Runs an operation on the file at path; an error that leaves it without a file named names
// that one.
template <class F> decltype(auto) onFile(const QString& path, F&& operation) {
    try {
        return operation();
    } catch (RuntimeError& e) {
        if (e.path().isEmpty())
            e.setPath(path);
        throw;
    }
}
template <class F> decltype(auto) onFile(const FilePath& path, F&& operation) {
    return onFile(path.display(), std::forward<F>(operation));
}

// A failed file operation. The code follows the classic runtime numbering:
// 2 not found, 3 a folder of the path is missing, 4 too many open files,
// 5 access denied; anything else is the operating system's own error number.
class EInOutError : public RuntimeError {
public:
    explicit EInOutError(int code) : RuntimeError(textFor(code)), m_code(code) {}
    // A failure that says more than the runtime's text for its code.
    EInOutError(int code, const QString& text) : RuntimeError(text), m_code(code) {}
    int code() const { return m_code; }
    static QString textFor(int code);

private:
    int m_code;
};

// A list entry whose row text is not an integer.
class EConvertError : public RuntimeError {
public:
    explicit EConvertError(const QString& value)
        : RuntimeError(QStringLiteral("'%1' is not a valid integer value").arg(value)) {}
};

// A list position that the list does not have.
class EListError : public RuntimeError {
public:
    explicit EListError(qsizetype index)
        : RuntimeError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

// Long work that the user cancelled. No error: nothing is reported, and it derives from no
// standard exception so that no handler of errors takes it for one.
struct OperationCancelled {};
