#pragma once
// Office documents converted by LibreOffice's headless converter
// ("soffice --headless --convert-to"), started from an argument list (never a
// shell) with a private profile folder per process. One conversion runs at a
// time; each is bounded by steady time and may be cancelled from another thread.
//
// The program is the setting "Kuv\Office" value "Soffice" (default
// /usr/bin/soffice); the time limit "TimeoutMs" (default 120000).
#include <QByteArray>
#include <QString>

#include <atomic>

namespace kuv::office {

enum class ConvertResult { Ok, NotInstalled, Failed, TimedOut, Cancelled };

struct ConvertError {
    ConvertResult result = ConvertResult::Ok;
    QString text;
};

// The converter program, and whether it is there to run.
QString sofficeProgram();
bool officeInstalled();

// Converts the input file (POSIX path) into filter ("docx", "xls:MS Excel 97",
// "rtf", "txt:Text (encoded):UTF8"...) and returns the bytes of the result.
// cancel, when given, ends the conversion once it turns true.
bool convertFile(const QString& input, const QString& filter, const QString& extension, QByteArray* out,
                 ConvertError* error, const std::atomic<bool>* cancel = nullptr);
// The same for bytes: written to a private work file named with inExtension first.
bool convertBytes(const QByteArray& in, const QString& inExtension, const QString& filter, const QString& extension,
                  QByteArray* out, ConvertError* error, const std::atomic<bool>* cancel = nullptr);

// Writes bytes to a POSIX path through a temporary file and a rename, so a
// failure leaves the old file as it was. False with the reason.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace kuv::office
