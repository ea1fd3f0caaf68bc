#pragma once
// Excel 97-2003 workbooks (BIFF8 records in the "Workbook" stream of a compound
// file), read and written for filling templates in place: the cells' texts can
// be changed; every other record is carried through unchanged. Changed texts go
// into a rebuilt shared-string table (with its CONTINUE records and EXTSST
// index); sheet offsets (BOUNDSHEET, INDEX, DBCELL) follow the records that moved.
#include "CompoundFile.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kuv::xls {

struct XlsLimits {
    cfb::CfbLimits cfb;
    std::size_t maxRecords = 4000000;
    std::size_t maxStrings = 4000000;     // shared strings
    std::size_t maxCells = 4000000;
};

class XlsCell {
public:
    enum Type { Empty = 0, Integer = 1, Float = 2, NarrowText = 3, WideText = 4, Formula = 5 };

    Type type() const { return m_type; }
    double number() const { return m_number; }
    // The text of a text cell (both kinds), empty otherwise.
    const QString& text() const { return m_text; }
    std::uint16_t format() const { return m_xf; }
    // The cell becomes a wide-text cell with the text (an empty text: an empty
    // cell); its format stays. Only cells that have a record in the sheet are
    // written back (the filling of a template changes existing text cells).
    void setText(const QString& text);
    bool changed() const { return m_changed; }

private:
    friend class XlsWorkbook;
    Type m_type = Empty;
    double m_number = 0;
    QString m_text;
    std::uint16_t m_xf = 0;
    bool m_changed = false;
    bool m_hasRecord = false;
};

class XlsWorksheet {
public:
    const QString& name() const { return m_name; }
    // One more than the highest row / column of a non-empty cell.
    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    // The cell (created empty when missing, the extent then grows); null outside
    // 65536 rows or 256 columns.
    XlsCell* cell(int row, int column);
    const XlsCell* findCell(int row, int column) const;
    // Every cell that exists, ordered by row and column.
    const std::map<std::pair<int, int>, XlsCell>& cells() const { return m_cells; }
    std::map<std::pair<int, int>, XlsCell>& cells() { return m_cells; }

private:
    friend class XlsWorkbook;
    QString m_name;
    int m_rows = 0, m_columns = 0;
    std::size_t m_substream = 0;           // index into the workbook's substreams
    std::map<std::pair<int, int>, XlsCell> m_cells;
};

class XlsWorkbook {
public:
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Reads a compound file with a BIFF8 "Workbook" stream. A compound file
    // without that stream loads as a workbook without sheets. False with the
    // reason for a file that cannot be read (missing, no compound file,
    // damaged records, encrypted, not BIFF8); the workbook is then empty.
    bool load(const QString& path, QString* error, const XlsLimits& limits = {});
    bool read(const QByteArray& fileBytes, QString* error, const XlsLimits& limits = {});

    int sheetCount() const { return int(m_sheets.size()); }
    XlsWorksheet* sheet(int index);

    // The workbook as it now stands: a compound file with every stream of the
    // loaded one, the "Workbook" stream rewritten (false when nothing loaded). save writes through a
    // temporary file in the same folder and renames it.
    bool write(QByteArray* out, QString* error) const;
    bool save(const QString& path, QString* error) const;
    // The rewritten "Workbook" stream alone.
    bool writeStream(QByteArray* out, QString* error) const;

    void clear();

    struct Record;
private:
    bool takeFile(QString* error, const XlsLimits& limits);
    bool parse(const QByteArray& stream, QString* error, const XlsLimits& limits);

    cfb::CompoundFile m_file;
    bool m_loaded = false;
    bool m_hasStream = false;
    std::vector<Record> m_records;
    std::vector<QString> m_sst;             // the loaded shared strings
    std::vector<std::vector<std::uint8_t>> m_sstRuns;   // their formatting runs (raw)
    std::vector<std::unique_ptr<XlsWorksheet>> m_sheets;
    struct CellRef;
    std::vector<CellRef> m_cellRecords;     // per record index: the cell it holds
};

// Replaces in every text cell of every sheet each "&name/&" by its value, the
// values in order (text inserted for one name is not searched again for that
// name); each text cell is set again, so all of them become wide-text cells.
// With removeLeftovers, a second pass over the same cells removes what markers
// are left: a text containing "&&" stays; otherwise, while it contains "&", the
// text from its first "&" through the first "/&" after it becomes "-".
void fillMarkers(XlsWorkbook& book, const std::vector<std::pair<QString, QString>>& values, bool removeLeftovers);

// The single-text forms of the two passes.
QString replaceMarkers(const QString& text, const std::vector<std::pair<QString, QString>>& values);
QString removeLeftoverMarkers(const QString& text);

} // namespace kuv::xls
