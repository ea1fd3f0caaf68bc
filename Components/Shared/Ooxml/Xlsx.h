#pragma once
// Spreadsheet workbooks in Office Open XML (.xlsx): a model of worksheets and
// their cells, read from and written to the zip package.
//
// A workbook read from a file keeps every part of its package that the model
// does not cover (styles, column widths, merged cells, drawings, defined
// names...) and writes them back unchanged; only the cells, the shared
// strings and the workbook's sharing settings are written anew. A new workbook
// is written as a small package of its own.
#include "Zip.h"

#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kuv::ooxml {

constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxColumns = 16384;
constexpr int kMaxCellText = 32767;
constexpr int kMaxSheetName = 31;

enum class CellType { Empty, Number, Text, Bool, Error };

struct Cell {
    CellType type = CellType::Empty;
    double number = 0;          // Number; Bool as 0 or 1
    QString text;               // Text; Error as its code ("#N/A")
    int style = -1;             // index into the workbook's cell formats; -1 none
    QByteArray formula;         // the <f> element as read (kept while the value is not replaced)

    static Cell ofNumber(double v) { Cell c; c.type = CellType::Number; c.number = v; return c; }
    static Cell ofText(const QString& t) { Cell c; c.type = CellType::Text; c.text = t; return c; }
    static Cell ofBool(bool b) { Cell c; c.type = CellType::Bool; c.number = b ? 1 : 0; return c; }
    static Cell ofError(const QString& code) { Cell c; c.type = CellType::Error; c.text = code; return c; }
    bool boolean() const { return number != 0; }
    bool operator==(const Cell& o) const;
};

struct Sheet {
    QString name;
    // Cells by row, then column (both 1-based).
    std::map<std::uint32_t, std::map<std::uint32_t, Cell>> rows;
    // Attributes of row elements as read (height, style...), kept for the rows.
    std::map<std::uint32_t, std::vector<std::pair<QString, QString>>> rowAttributes;
    QString partName;           // its part in the package it was read from; empty for a new sheet

    const Cell* cell(std::uint32_t row, std::uint32_t column) const;
    // Stores the cell's value (an Empty cell removes it, keeping no style); the style stays.
    void setCell(std::uint32_t row, std::uint32_t column, const Cell& value);
    std::size_t cellCount() const;
};

// The write-reservation ("file sharing") settings of a workbook.
struct FileSharing {
    bool readOnlyRecommended = false;
    QString userName;
    QString reservationPassword;    // the old 16-bit hash, hexadecimal
    QString algorithmName;          // "SHA-512"
    QByteArray hashValue, saltValue;
    std::uint32_t spinCount = 0;
    bool any() const {
        return readOnlyRecommended || !userName.isEmpty() || !reservationPassword.isEmpty() || !hashValue.isEmpty();
    }
    bool hasPassword() const { return !reservationPassword.isEmpty() || !hashValue.isEmpty(); }
    // A new SHA-512 hash of the password with a fresh salt (an empty password clears it).
    void setPassword(const QString& password, std::uint32_t spin = 100000);
    // True when the password matches the stored hash (or no hash is stored).
    bool checkPassword(const QString& password) const;
};

struct Workbook {
    std::vector<Sheet> sheets;       // the worksheets in order
    FileSharing sharing;

    // What the package it was read from held; empty for a new workbook.
    std::map<QString, QByteArray> parts;     // by part name (no leading "/")
    std::vector<QString> partOrder;
    QString workbookPart;

    // A new workbook of that many empty sheets named namePattern with %1 = 1, 2, ...
    static Workbook create(int sheetCount, const QString& namePattern = QStringLiteral("Sheet%1"));
    int sheetIndex(const QString& name) const;     // case-insensitive; -1 when none
};

struct XlsxLimits {
    ZipLimits zip;
    std::size_t maxSheets = 4096;
    std::uint64_t maxCells = 64ull << 20;
};

// Reads a .xlsx package. False with the reason when the bytes are not one (an
// encrypted workbook, a binary .xls, a broken package).
bool readXlsx(const QByteArray& bytes, Workbook* out, QString* error, const XlsxLimits& limits = {});
// Writes the workbook; false with the reason when it cannot be written (a
// sheet name Excel does not accept, a number that is not finite...).
bool writeXlsx(const Workbook& workbook, QByteArray* out, QString* error);

// "A1" <-> (row 1, column 1); false / empty for references outside the sheet.
bool parseCellReference(const QString& ref, std::uint32_t* row, std::uint32_t* column);
QString cellReference(std::uint32_t row, std::uint32_t column);
QString columnName(std::uint32_t column);
// A sheet name Excel accepts: 1 to 31 characters, none of \ / ? * [ ] :, not starting or ending with '.
bool validSheetName(const QString& name);

// The password hashes of the sharing settings: the old 16-bit one (as
// hexadecimal text) and the iterated SHA-512 of the salt and the UTF-16LE password.
QString legacyPasswordHash(const QString& password);
QByteArray sharingPasswordHash(const QString& password, const QByteArray& salt, std::uint32_t spinCount);

} // namespace kuv::ooxml
