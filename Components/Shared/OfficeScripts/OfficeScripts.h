#pragma once
// The VBScript functions the report component runs through its script host
// against "Word.Application" and "Excel.Application". Every path and name
// pasted into them is a string literal with each quote doubled, so a quote in
// a file name or a marker cannot end the literal and add code.
#include <QString>
#include <QStringList>

namespace kuv::officescripts {

// A VBScript string literal of the text: between quotes, each quote doubled.
inline QString vbsString(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

inline QString joinLines(const QStringList& lines) {
    QString out;
    for (const QString& l : lines) out += l + QLatin1Char('\n');
    return out;
}

inline QString marker(const QString& name) { return QLatin1Char('&') + name + QStringLiteral("/&"); }

// Function MakeRTFFile: the template opened and saved as RTF (format 6) under rtfPath.
inline QString makeRtfFile(const QString& templatePath, const QString& rtfPath) {
    return joinLines({QStringLiteral("Function MakeRTFFile(param)"),
                      QStringLiteral("Set Word = CreateObject(\"Word.Application\")"),
                      QStringLiteral("Word.Documents.Open ") + vbsString(templatePath),
                      QStringLiteral("Word.ActiveDocument.SaveAs ") + vbsString(rtfPath) +
                          QStringLiteral(", 6, False, \"\", True, \"\", False, False, False, False, False"),
                      QStringLiteral("Word.ActiveDocument.Close True"), QStringLiteral("Word.Quit True"),
                      QStringLiteral("Set Word = Nothing"), QStringLiteral("end Function")});
}

// The Word lines that put the clipboard's contents in place of the marker of name.
inline QStringList pasteAtMarker(const QString& name) {
    return {QStringLiteral("Word.ActiveWindow.Selection.WholeStory"),
            QStringLiteral("Word.ActiveWindow.Selection.Find.ClearFormatting"),
            QStringLiteral("Word.ActiveWindow.Selection.Find.Text = ") + vbsString(marker(name)),
            QStringLiteral("If Word.ActiveWindow.Selection.Find.Execute = True Then"),
            QStringLiteral("Word.ActiveWindow.Selection.Delete"),
            QStringLiteral("Word.ActiveWindow.Selection.EndOf"),
            QStringLiteral("Word.ActiveWindow.Selection.Paste"),
            QStringLiteral("End If"),
            QStringLiteral("Word.ActiveWindow.Selection.EndOf")};
}

// Function CloseRTFFile: the filled RTF opened, the clipboard marker of bufferVar
// filled, saved as outputPath in format 12 (.docx) or 0 (.doc).
inline QString closeRtfFile(const QString& rtfPath, const QString& bufferVar, const QString& outputPath, int format) {
    QStringList l{QStringLiteral("Function CloseRTFFile(param)"),
                  QStringLiteral("Set Word = CreateObject(\"Word.Application\")"),
                  QStringLiteral("Word.Documents.Open ") + vbsString(rtfPath)};
    l += pasteAtMarker(bufferVar);
    l += QStringLiteral("Word.ActiveDocument.SaveAs ") + vbsString(outputPath) +
         (format == 12 ? QStringLiteral(", 12") : QStringLiteral(", 0")) +
         QStringLiteral(", False, \"\", True, \"\", False, False, False, False, False");
    l += {QStringLiteral("Word.ActiveWindow.View.Type = 3"), QStringLiteral("Word.ActiveDocument.Close True"),
          QStringLiteral("Word.Quit True"), QStringLiteral("Set Word = Nothing"), QStringLiteral("end Function")};
    return joinLines(l);
}

// Function PasteFromBufferWord: the clipboard into the report at the marker of name,
// saved under its own name; with show the document stays open in a visible instance.
inline QString pasteFromBufferWord(const QString& reportPath, const QString& name, bool show) {
    QStringList l{QStringLiteral("Function PasteFromBufferWord(param)"),
                  QStringLiteral("Set Word = CreateObject(\"Word.Application\")"),
                  QStringLiteral("Word.Documents.Open ") + vbsString(reportPath)};
    l += pasteAtMarker(name);
    l += QStringLiteral("Word.ActiveDocument.SaveAs ") + vbsString(reportPath);
    if (show) l += QStringLiteral("Word.Visible = True");
    else l += {QStringLiteral("Word.ActiveDocument.Close True"), QStringLiteral("Word.Quit True"), QStringLiteral("Set Word = Nothing")};
    l += QStringLiteral("end Function");
    return joinLines(l);
}

// Function PasteFromBufferExcel: the clipboard pasted at the cell of the marker of name.
inline QString pasteFromBufferExcel(const QString& reportPath, const QString& name, bool show) {
    QStringList l{QStringLiteral("Function PasteFromBufferExcel(param)"),
                  QStringLiteral("Set Excel = CreateObject(\"Excel.Application\")"),
                  QStringLiteral("Excel.Workbooks.Open ") + vbsString(reportPath),
                  QStringLiteral("If Excel.Cells.Find (") + vbsString(marker(name)) + QStringLiteral(").Activate = True Then"),
                  QStringLiteral("Excel.ActiveCell.FormulaR1C1 = \"\""),
                  QStringLiteral("Excel.ActiveSheet.Paste"),
                  QStringLiteral("Excel.Range(\"A1\").Select"),
                  QStringLiteral("End If"),
                  QStringLiteral("Excel.ActiveWorkbook.Save")};
    if (show) l += QStringLiteral("Excel.Visible = True");
    else l += {QStringLiteral("Excel.Workbooks.Close"), QStringLiteral("Excel.Quit"), QStringLiteral("Set Excel = Nothing")};
    l += QStringLiteral("end Function");
    return joinLines(l);
}

} // namespace kuv::officescripts
