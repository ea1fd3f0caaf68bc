// A program started by the command-line reader's tests: it creates the reader
// by its ProgID through the class registry it inherits (XDG_CONFIG_HOME) and
// writes what the reader answers to "<$KUV_CHILD_REPORT>/<pid>", each field
// ended by a NUL: the whole line, the count, every argument by index from 0 to
// the count (the last one out of range).
#include <kuv/dispatch.h>
#include <kuv/registry.h>

#include <QApplication>
#include <QFile>
#include <QString>

#include <unistd.h>

using namespace kuv;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("KUV_CHILD_REPORT");
    QByteArray text;
    auto field = [&](const QString& s) {
        text += s.toUtf8();
        text += '\0';
    };
    ComPtr<IDispatch> reader;
    QString error;
    if (FAILED(CoCreateInstance(QStringLiteral("Kuv.CommandLineReader.1"), &reader, &error)) || !reader) {
        field(QStringLiteral("error: ") + error);
    } else {
        Variant line, count;
        callMethod(reader.get(), 1, &line);
        callMethod(reader.get(), 2, &count);
        field(line.toString());
        field(QString::number(count.toInt()));
        for (std::int32_t i = 0; i <= count.toInt(); ++i) {
            Variant arg;
            callMethod(reader.get(), 3, &arg, std::uint32_t(i));
            field(arg.toString());
        }
    }
    reader.reset();
    const QString final = dir + QStringLiteral("/") + QString::number(getpid());
    QFile f(final + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly)) return 2;
    f.write(text);
    f.close();
    return f.rename(final) ? 0 : 3;
}
