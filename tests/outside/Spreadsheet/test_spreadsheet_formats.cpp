// The spreadsheet server's ranges over several cells: Range, Rows, Columns,
// Value2 arrays, borders, interior colours, AutoFit, the page set-up and the
// application's ScreenUpdating and Calculation.
#include <Spreadsheet.h>

#include <kuv/registry.h>

#include <gtest/gtest.h>

using namespace kuv;
using namespace kuv::excel;

namespace {

// DispParams points into args, which is taken by value and so stays alive for the whole call.
// Without hr, a result other than S_OK fails the test and prints the id in hex; with hr, the
// caller judges the result. A null object yields E_POINTER, so a broken chain of gets is reported
// at each step instead of crashing.
Variant invoke(IDispatch* d, DISPID id, WORD flags, std::vector<Variant> args, HRESULT* hr = nullptr) {
    Variant r;
    DispParams p{args.data(), unsigned(args.size())};
    const HRESULT h = d ? d->Invoke(id, flags, p, &r, nullptr) : E_POINTER;
    if (hr) *hr = h;
    else EXPECT_EQ(h, S_OK) << std::hex << id;
    return r;
}
// Gives null for a Variant that holds no object, which invoke turns into E_POINTER. The Variant
// has to outlive the use of the pointer.
IDispatch* obj(const Variant& v) { return v.vt() == VT_DISPATCH ? v.dispatch() : nullptr; }
Variant get(IDispatch* d, DISPID id, std::vector<Variant> args = {}) { return invoke(d, id, DISPATCH_PROPERTYGET, std::move(args)); }
// Passing hr keeps invoke from expecting S_OK, so the same helper serves puts that must succeed
// and puts that must be refused.
HRESULT put(IDispatch* d, DISPID id, std::vector<Variant> args) {
    HRESULT hr;
    invoke(d, id, DISPATCH_PROPERTYPUT, std::move(args), &hr);
    return hr;
}

struct Book {
    ComPtr<IDispatch> app, sheet;
    // Goes down from the application to the first worksheet of a newly added workbook; items count
    // from 1. If one step fails, the following gets run on null and fail too.
    Book() {
        EXPECT_EQ(CoCreateInstance(QString::fromLatin1(kExcelProgId), &app), S_OK);
        Variant books = get(app.get(), XL_WORKBOOKS);
        Variant wb = invoke(obj(books), XL_ADD, DISPATCH_METHOD, {});
        Variant sheets = get(obj(wb), XL_WORKSHEETS);
        Variant s = get(obj(sheets), XL_ITEM, {Variant(std::int32_t(1))});
        sheet = ComPtr<IDispatch>(obj(s));
    }
    // Row comes first and both count from 1, so cell(2, 1) is A2.
    Variant cell(int r, int c) {
        Variant cells = get(sheet.get(), XL_CELLS);
        return get(obj(cells), XL_ITEM, {Variant(std::int32_t(r)), Variant(std::int32_t(c))});
    }
};

} // namespace

TEST(SpreadsheetFormats, RangesAndArrays) {
    SpreadsheetServer::reset();
    Book b;
    Variant a = b.cell(2, 1), z = b.cell(3, 2);
    // Two corner cells span the rectangle A2:B3, hence 4 cells and a first row of 2.
    Variant range = get(b.sheet.get(), XL_RANGE, {a, z});
    ASSERT_NE(obj(range), nullptr);
    EXPECT_EQ(get(obj(range), XL_COUNT).toInt(), 4);
    EXPECT_EQ(get(obj(range), XL_ROW).toInt(), 2);
    // Two rows by two columns, both indexed from 0, row index first: {0, 1} lands in B2 and {1, 0}
    // in A3. strings() is flat, so flatIndex finds each element's place.
    SafeArray data(VT_BSTR, {{2, 0}, {2, 0}});
    data.strings()[data.flatIndex({0, 0})] = QStringLiteral("a");
    data.strings()[data.flatIndex({0, 1})] = QStringLiteral("b");
    data.strings()[data.flatIndex({1, 0})] = QStringLiteral("c");
    data.strings()[data.flatIndex({1, 1})] = QStringLiteral("d");
    EXPECT_EQ(put(obj(range), XL_VALUE2, {Variant(data)}), S_OK);
    EXPECT_EQ(get(obj(b.cell(2, 2)), XL_VALUE).toString(), QStringLiteral("b"));
    EXPECT_EQ(get(obj(b.cell(3, 1)), XL_VALUE).toString(), QStringLiteral("c"));
    // Read back as a two-dimensional array from 1.
    const Variant back = get(obj(range), XL_VALUE2);
    ASSERT_TRUE(back.isArray());
    // With bounds from 1, {2, 2} is B3, the element written as {1, 1} above.
    EXPECT_EQ(back.array()->get(std::uint32_t(back.array()->flatIndex({2, 2}))).toString(), QStringLiteral("d"));
    // A text reference, a smaller array (the rest #N/A), one row of a range.
    Variant wide = get(b.sheet.get(), XL_RANGE, {Variant(QStringLiteral("A5:C5"))});
    SafeArray one(VT_VARIANT, 2);
    one.put(0, Variant(1.5));
    one.put(1, Variant(QStringLiteral("x")));
    EXPECT_EQ(put(obj(wide), XL_VALUE2, {Variant(one)}), S_OK);
    EXPECT_EQ(get(obj(b.cell(5, 1)), XL_VALUE).toDouble(), 1.5);
    // C5 has no element in the two-element array, so it gets an error value and doesn't stay
    // empty.
    EXPECT_EQ(get(obj(b.cell(5, 3)), XL_VALUE).vt(), VT_ERROR);
    Variant rows = get(obj(range), XL_ROWS);
    // Item counts within the range: its second row is sheet row 2 + 2 - 1 = 3, with the two cells
    // A3 and B3.
    Variant second = get(obj(rows), XL_ITEM, {Variant(std::int32_t(2))});
    EXPECT_EQ(get(obj(second), XL_ROW).toInt(), 3);
    EXPECT_EQ(get(obj(second), XL_COUNT).toInt(), 2);
    HRESULT hr;
    // The range has two rows, so a third is refused and not taken from the sheet below.
    invoke(obj(rows), XL_ITEM, DISPATCH_PROPERTYGET, {Variant(std::int32_t(3))}, &hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    invoke(b.sheet.get(), XL_RANGE, DISPATCH_PROPERTYGET, {Variant(QStringLiteral("A1:B2:C3"))}, &hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
}

TEST(SpreadsheetFormats, FormatsAndPageSetup) {
    SpreadsheetServer::reset();
    Book b;
    Variant range = get(b.sheet.get(), XL_RANGE, {Variant(QStringLiteral("A2:C4"))});
    Variant borders = get(obj(range), XL_BORDERS);
    EXPECT_EQ(put(obj(borders), XL_LINESTYLE, {Variant(std::int32_t(xlContinuous))}), S_OK);
    EXPECT_EQ(put(obj(borders), XL_WEIGHT, {Variant(std::int32_t(xlMedium))}), S_OK);
    Variant rows = get(obj(range), XL_ROWS);
    // The second row of A2:C4 is sheet row 3, which the recorded Interior.Color entry must show.
    Variant row = get(obj(rows), XL_ITEM, {Variant(std::int32_t(2))});
    Variant interior = get(obj(row), XL_INTERIOR);
    EXPECT_EQ(put(obj(interior), XL_COLOR, {Variant(std::int32_t(255))}), S_OK);
    EXPECT_EQ(get(obj(interior), XL_COLOR).toInt(), 255);
    Variant columns = get(b.sheet.get(), XL_COLUMNS);
    invoke(obj(columns), XL_AUTOFIT, DISPATCH_METHOD, {});
    Variant page = get(b.sheet.get(), XL_PAGESETUP);
    // The spreadsheet heeds the FitToPages settings when Zoom is False, so Zoom goes first.
    EXPECT_EQ(put(obj(page), XL_ZOOM, {Variant(false)}), S_OK);
    EXPECT_EQ(put(obj(page), XL_FITTOPAGESWIDE, {Variant(std::int32_t(1))}), S_OK);
    EXPECT_EQ(put(obj(page), XL_RIGHTHEADER, {Variant(QStringLiteral("&P"))}), S_OK);
    EXPECT_EQ(get(obj(page), XL_RIGHTHEADER).toString(), QStringLiteral("&P"));
    SheetFormat f;
    ASSERT_TRUE(SpreadsheetServer::sheetFormat(0, 0, 0, &f));
    // Entries stand in the order of the calls: line style, weight, colour, AutoFit. A put on the
    // whole block makes one entry covering 3 rows, and reading the colour back adds none.
    ASSERT_EQ(f.formats.size(), 4u);
    EXPECT_EQ(f.formats[0].what, QStringLiteral("Borders.LineStyle"));
    EXPECT_EQ(f.formats[0].rows, 3u);
    EXPECT_EQ(f.formats[2].what, QStringLiteral("Interior.Color"));
    EXPECT_EQ(f.formats[2].row, 3u);
    EXPECT_EQ(f.formats[2].value.toInt(), 255);
    EXPECT_EQ(f.formats[3].what, QStringLiteral("AutoFit"));
    ASSERT_EQ(f.pageSetup.size(), 3u);
    EXPECT_EQ(f.pageSetup[1].first, QStringLiteral("FitToPagesWide"));
    // The application's switches.
    EXPECT_EQ(put(b.app.get(), XL_SCREENUPDATING, {Variant(false)}), S_OK);
    EXPECT_EQ(get(b.app.get(), XL_SCREENUPDATING).boolVal(), VARIANT_FALSE);
    EXPECT_EQ(put(b.app.get(), XL_CALCULATION, {Variant(std::int32_t(xlCalculationManual))}), S_OK);
    EXPECT_EQ(get(b.app.get(), XL_CALCULATION).toInt(), xlCalculationManual);
    // 7 is not a calculation mode, so the put must fail.
    EXPECT_EQ(put(b.app.get(), XL_CALCULATION, {Variant(std::int32_t(7))}), DISP_E_EXCEPTION);
    // Unlike the formats, the call log counts reads as well: one put and one get of the colour.
    EXPECT_EQ(SpreadsheetServer::calls(QStringLiteral("Interior.Color")).size(), 2u);
}
