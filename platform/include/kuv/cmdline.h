#pragma once
// Command lines as Windows programs see them: one text that is split into
// arguments by the rules of CommandLineToArgvW, and argument lists quoted into
// such a text so that the split gives them back.
//
// The split: the first argument is the program's name; when the text starts
// with a quote it runs to the next quote (no escapes), otherwise to the first
// blank or tab (a text that starts with a blank has an empty name). The other
// arguments are separated by blanks and tabs outside quotes; a quote toggles
// quoting, 2n backslashes before a quote give n backslashes and the quote is a
// delimiter, 2n + 1 give n backslashes and a literal quote, other backslashes
// are literal; inside quotes two quotes give one literal quote and end the
// quoting. Blanks at the end are ignored. An empty text names the program.
#include <kuv/types.h>

#include <QString>
#include <QStringList>

namespace kuv {

// The arguments of a command line; an empty text gives emptyName alone.
KUV_API QStringList splitCommandLine(const QString& text, const QString& emptyName);
// The same, an empty text naming the running program (currentProgramPath()).
KUV_API QStringList splitCommandLine(const QString& text);
// A text of arguments alone, with no program's name in front: every word split
// as the arguments after the first are (an empty text gives none).
KUV_API QStringList splitArguments(const QString& text);

// One argument after the first, quoted only when it has to be.
KUV_API QString quoteArgument(const QString& argument);
// The first argument: in quotes when it is empty or holds a blank or tab. A
// name that holds a quote and a blank has no exact form.
KUV_API QString quoteProgramName(const QString& name);
// The arguments joined into one command line.
KUV_API QString joinCommandLine(const QStringList& arguments);

// The process's own arguments as it was started (argv, from the kernel).
// The arguments in the bytes of /proc/<pid>/cmdline (NUL-separated, a final NUL
// optional); none for no bytes.
KUV_API QStringList argumentsFromProcBytes(QByteArray bytes);
KUV_API QStringList processArguments();
// The process's command line (GetCommandLineW): its arguments joined.
KUV_API QString processCommandLine();
// The path of the running executable.
KUV_API QString currentProgramPath();

} // namespace kuv
