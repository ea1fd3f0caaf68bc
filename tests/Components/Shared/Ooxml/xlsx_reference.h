#pragma once
// Debian's python3 with openpyxl as the outside reader and writer of workbooks
// (xlsx_reference.py beside this file). Tests skip with the reason when it is missing.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kuv::test {

inline const char* kDebianPython = "/usr/bin/python3";

// Empty when openpyxl can be used, else why not.
inline QString openpyxlMissing() {
    QProcess p;
    p.start(QString::fromLatin1(kDebianPython), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 with openpyxl is not installed (scripts/setup installs python3-openpyxl)")
            .arg(QString::fromLatin1(kDebianPython));
    return {};
}

// Runs the reference script; false with its error output when it fails.
inline bool runReference(const QStringList& args, QByteArray* out, QString* why) {
    QProcess p;
    p.start(QString::fromLatin1(kDebianPython), QStringList{QStringLiteral(KUV_XLSX_REFERENCE)} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    *out = p.readAllStandardOutput().trimmed();
    return true;
}

inline QJsonObject referenceJson(const QStringList& args, QString* why) {
    QByteArray out;
    if (!runReference(args, &out, why)) return {};
    return QJsonDocument::fromJson(out).object();
}

} // namespace kuv::test
