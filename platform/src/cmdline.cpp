/*
 * Splits command lines into arguments and joins them again by Windows quoting rules, and finds the
 * arguments and path of the running process on Linux. The program name follows simpler rules than
 * the arguments after it: quotes only group, and backslashes are ordinary characters.
 * quoteArgument and appendArguments are counterparts, so a change to the escaping in one needs the
 * same change in the other. The process's own command line is rebuilt from its separate arguments,
 * so its quoting may differ from what was typed.
 */
#include <kuv/cmdline.h>

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace kuv {

namespace {
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
void appendArguments(const QString& text, qsizetype i, QStringList& out);
} // namespace

QStringList splitCommandLine(const QString& text, const QString& emptyName) {
    if (text.isEmpty()) return {emptyName};
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;

    // The program's name: quoted up to the next quote, else up to a blank.
    QString name;
    // The name ends at its closing quote even when no blank follows: "a b"c d gives the name a b
    // and then the arguments c and d. Text that starts with a blank gives an empty name.
    if (text[0] == QLatin1Char('"')) {
        ++i;
        while (i < n && text[i] != QLatin1Char('"')) name += text[i++];
        if (i < n) ++i;   // the closing quote
    } else {
        while (i < n && !isBlank(text[i])) name += text[i++];
    }
    out << name;
    appendArguments(text, i, out);
    return out;
}

QStringList splitArguments(const QString& text) {
    QStringList out;
    appendArguments(text, 0, out);
    return out;
}

QStringList splitCommandLine(const QString& text) { return splitCommandLine(text, currentProgramPath()); }

namespace {

// The arguments after the program's name, from position i on.
void appendArguments(const QString& text, qsizetype i, QStringList& out) {
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isBlank(text[i])) ++i;
        if (i >= n) break;
        QString arg;
        bool quoted = false;
        while (i < n) {
            const QChar c = text[i];
            if (isBlank(c) && !quoted) break;
            // Backslashes are special only in a run that ends at a quote, so paths such as C:\dir
            // pass unchanged. Before a quote each pair becomes one backslash and an odd one left
            // over makes the quote literal: three backslashes and a quote give one backslash and a
            // quote.
            if (c == QLatin1Char('\\')) {
                qsizetype slashes = 0;
                while (i < n && text[i] == QLatin1Char('\\')) {
                    ++slashes;
                    ++i;
                }
                if (i < n && text[i] == QLatin1Char('"')) {
                    arg += QString(slashes / 2, QLatin1Char('\\'));
                    if (slashes % 2) {
                        arg += QLatin1Char('"');   // escaped: literal, quoting unchanged
                        ++i;
                    }
                    // even: the quote is handled below as a delimiter
                } else {
                    arg += QString(slashes, QLatin1Char('\\'));
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                ++i;
                if (!quoted) {
                    quoted = true;
                } else if (i < n && text[i] == QLatin1Char('"')) {
                    // For example "a""b c" yields a"b as one argument, since the blank after b is
                    // no longer quoted.
                    arg += QLatin1Char('"');   // "" inside quotes: one quote, and the quoting ends
                    ++i;
                    quoted = false;
                } else {
                    quoted = false;
                }
                continue;
            }
            arg += c;
            ++i;
        }
        // Reached for an empty pair of quotes too, which gives an empty argument. A quote that is
        // never closed runs to the end of the text.
        out << arg;
    }
}

} // namespace

QString quoteArgument(const QString& argument) {
    // An empty argument must be quoted or it would vanish when split. Backslashes alone need no
    // quotes, as without a quote after them they are literal.
    bool plain = !argument.isEmpty();
    for (QChar c : argument)
        if (isBlank(c) || c == QLatin1Char('"')) plain = false;
    if (plain) return argument;
    QString out(QLatin1Char('"'));
    qsizetype slashes = 0;
    for (QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++slashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // The run is doubled and one more backslash escapes the quote: one backslash and a
            // quote are written as three backslashes and a quote, which appendArguments turns back
            // into the original.
            out += QString(slashes * 2 + 1, QLatin1Char('\\'));
            out += QLatin1Char('"');
        } else {
            out += QString(slashes, QLatin1Char('\\'));
            out += c;
        }
        slashes = 0;
    }
    // Backslashes before the closing quote are doubled so that it stays a delimiter.
    out += QString(slashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString quoteProgramName(const QString& name) {
    bool plain = !name.isEmpty();
    // Backslashes are not doubled here, because splitCommandLine reads the name without escapes.
    for (QChar c : name)
        if (isBlank(c)) plain = false;
    return plain ? name : QLatin1Char('"') + name + QLatin1Char('"');
}

QString joinCommandLine(const QStringList& arguments) {
    QString out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i) out += QLatin1Char(' ');
        out += i == 0 ? quoteProgramName(arguments[i]) : quoteArgument(arguments[i]);
    }
    return out;
}

QStringList argumentsFromProcBytes(QByteArray bytes) {
    if (bytes.isEmpty()) return {};
    // Each argument ends with a zero byte, so exactly one is removed; split would otherwise add an
    // empty argument at the end. A last argument that is really empty is kept.
    if (bytes.endsWith('\0')) bytes.chop(1);
    QStringList out;
    for (const QByteArray& part : bytes.split('\0')) out << QFile::decodeName(part);
    return out;
}

QStringList processArguments() {
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (f.open(QIODevice::ReadOnly)) {
        const QStringList out = argumentsFromProcBytes(f.readAll());
        if (!out.isEmpty()) return out;
    }
    // Reached when /proc could not be read or gave nothing.
    if (QCoreApplication::instance()) return QCoreApplication::arguments();
    return {currentProgramPath()};
}

QString processCommandLine() { return joinCommandLine(processArguments()); }

QString currentProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return QFile::decodeName(QByteArray(buffer, int(n)));
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

} // namespace kuv
