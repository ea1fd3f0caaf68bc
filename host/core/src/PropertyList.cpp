/*
 * Turns the properties of a component, a group or a page into a list of typed rows, and carries
 * edited values back. The Read methods drop the old rows and build new ones, from a control's type
 * information or from the host's own records. SetPropertyValue changes a single row and passes the
 * value on to the design record or the control, while the two Apply methods copy a whole row set
 * into a group or page. All of them share rows, and SetPropertyValue also relies on the control
 * remembered by the last component read, so a write belongs after the matching read.
 */
#include <hostcore/PropertyList.h>

#include <hostcore/Common.h>
#include <hostcore/HostStrings.h>

#include <kuv/codepage.h>
#include <kuv/numbers.h>
#include <kuv/protocol.h>

#include <QDebug>
#include <QLocale>

namespace kuv {

namespace {

// The text is trimmed because some messages end in a newline and qDebug adds its own.
void diagnostic(const QString& line) { qDebug().noquote() << line.trimmed(); }

// Used for the error lines of SetPropertyValue, with floats in fixed notation, unlike ValueText. A
// type not listed gives an empty text.
QString variantValueText(const Variant& v) {
    switch (v.vt()) {
    case VT_I2: return QString::number(v.i2());
    case VT_I4: case VT_INT: return QString::number(v.i4());
    case VT_UI2: return QString::number(v.ui2());
    case VT_UI4: case VT_UINT: return QString::number(v.ui4());
    case VT_I8: return QString::number(qlonglong(v.i8()));
    case VT_UI8: return QString::number(qulonglong(v.ui8()));
    case VT_R4: return csprintf("%f", double(v.r4()));
    case VT_R8: return csprintf("%f", v.r8());
    case VT_BSTR: return v.bstr();
    case VT_BOOL: return v.boolVal() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString();
    }
}

// The 8-bit types VT_I1 and VT_UI1 are not counted, so IsTypeCompatible refuses them on either
// side.
bool isIntegerKind(VARTYPE vt) {
    switch (vt) {
    case VT_I2: case VT_I4: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
    default: return false;
    }
}

// Rows of these names carry texts the grid edits in their own dialogs.
bool isDialogText(const QString& name) {
    // The comparison is exact and case-sensitive, so "scripttext" would not match.
    static const char* const names[] = {"ScriptText", "GenList", "VariableList", "TableArray", "FormulaList", "CollumnWidth"};
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

} // namespace

// ---- PropertyRow ---------------------------------------------------------------------------------

Variant PropertyRow::value() const {
    // vt selects which of the value fields is the live one; the others mean nothing for this row.
    // A type without a field, such as VT_LPSTR, gives an empty Variant.
    switch (vt) {
    case VT_I2: return Variant(shortValue);
    case VT_I4: return Variant(longValue);
    case VT_R4: return Variant(floatValue);
    case VT_R8: return Variant(doubleValue);
    case VT_BSTR: return Variant(textValue);
    case VT_BOOL: return Variant(boolValue);
    case VT_UI2: return Variant(std::uint16_t(wordValue));
    case VT_UI4: return Variant(dwordValue);
    case VT_I8: return Variant(static_cast<long long>(longlongValue));
    case VT_UI8: return Variant(static_cast<unsigned long long>(ulonglongValue));
    // VT_INT and VT_UINT need named factories, since int is normally the same C++ type as the
    // 32-bit integer and a constructor couldn't tell it from VT_I4.
    case VT_INT: return Variant::fromInt(intValue);
    case VT_UINT: return Variant::fromUInt(uintValue);
    default: return Variant();
    }
}

// Counterpart of value(). It converts nothing, so callers first bring v to the row's vt with
// VariantChangeType. For a vt without a field nothing is stored.
void PropertyRow::storeValue(const Variant& v) {
    switch (vt) {
    case VT_I2: shortValue = v.i2(); break;
    case VT_I4: longValue = v.i4(); break;
    case VT_R4: floatValue = v.r4(); break;
    case VT_R8: doubleValue = v.r8(); break;
    case VT_BSTR: textValue = v.bstr(); break;
    case VT_BOOL: boolValue = v.boolVal() != 0; break;
    case VT_UI2: wordValue = v.ui2(); break;
    case VT_UI4: dwordValue = v.ui4(); break;
    case VT_I8: longlongValue = v.i8(); break;
    case VT_UI8: ulonglongValue = v.ui8(); break;
    case VT_INT: intValue = v.i4(); break;
    case VT_UINT: uintValue = v.ui4(); break;
    default: break;
    }
}

// ---- PropertyList ----------------------------------------------------------------------------------

PropertyList::PropertyList(CCommon& common, HWND ownerWindow) : owner(ownerWindow), m_common(common) {
    // Qt reports the locale with an underscore, so "ru_RU" becomes "ru-RU" before the test. It is
    // evaluated once, and FixName uses the result for the life of the list.
    ruLocale = QLocale::system().name().replace(u'_', u'-').left(5) == QLatin1String("ru-RU");
}

QString PropertyList::TypeName(VARTYPE vt) { return typeName(vt); }

QString PropertyList::MemberTypeName(const QString& name, VARTYPE vt) {
    // Only the name separates a colour from a plain number here: "BackColor" as VT_I4 gives
    // OLE_COLOR, while the same name as VT_UI4 keeps its ordinary type name.
    if (vt == VT_I4 && name.contains(QLatin1String("color"), Qt::CaseInsensitive)) return QStringLiteral("OLE_COLOR");
    return TypeName(vt);
}

bool PropertyList::IsTypeCompatible(VARTYPE rowType, VARTYPE valueType) {
    // Width and sign are ignored between integers. Whether the number fits is left to the
    // conversion in SetPropertyValue: 70000 for a VT_I2 row passes here. Other types must match
    // exactly, so a VT_R8 value is refused for a VT_R4 row.
    if (isIntegerKind(rowType)) return isIntegerKind(valueType);
    switch (rowType) {
    case VT_R4: case VT_R8: case VT_BSTR: case VT_BOOL: return rowType == valueType;
    default: return false;
    }
}

// Recovers Cyrillic text whose bytes were read as Latin-1: "Öâåò" has the bytes D6 E2 E5 F2, which
// code page 1251 reads as "Цвет". A single character outside the accepted set, such as "°", leaves
// the whole text alone. Repaired text holds characters above 0xFF, so a second call returns it
// unchanged.
QString PropertyList::FixName(const QString& text) const {
    if (ruLocale) return text;
    // Only text whose every non-ASCII character is a byte of a Cyrillic letter
    // in code page 1251 (0xC0-0xFF, Ё 0xA8, ё 0xB8) came through the wrong code page.
    bool high = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) continue;
        if (u > 0xFF || (u < 0xC0 && u != 0xA8 && u != 0xB8)) return text;
        high = true;
    }
    return high ? decode("CP1251", text.toLatin1()) : text;
}

// The first match wins and case matters. The pointer goes into rows, so the next Read call makes
// it invalid.
const PropertyRow* PropertyList::find(const QString& name) const {
    for (const PropertyRow& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

void PropertyList::ReadComponentProperties(std::int32_t index, Control* control, const QString& id) {
    // The control and id are stored before any check, so they describe the latest request even
    // when the rows stay empty.
    component = control;
    progId = id;
    rows.clear();
    if (!control) return;
    Variant d;
    // The type information is reached through the control's own dispatch object, which d keeps
    // referenced while ti is in use.
    if (FAILED(getProperty(control, DISPID_KUV_MEDISPATCH, &d)) || d.vt() != VT_DISPATCH || !d.dispatch()) return;
    const TypeInfo* ti = d.dispatch()->GetTypeInfo();
    if (!ti) return;
    const bool single = m_common.m_selection.size() == 1;

    // Get and put functions become rows that carry only a name and a help text with the signature;
    // no value is read for them. A property with both kinds therefore gives two rows. These rows
    // come before the variables.
    for (const FuncDesc& f : ti->funcs) {
        if (f.invkind != INVOKE_PROPERTYGET && f.invkind != INVOKE_PROPERTYPUT) continue;
        PropertyRow row;
        row.ownerIndex = index;
        row.name = f.name;
        QStringList params;
        for (const ParamDesc& p : f.params) params << TypeName(p.vt);
        row.help = TypeName(f.retType) + QLatin1Char(' ') + f.name + QLatin1Char('(') + params.join(QStringLiteral(", ")) +
                   QStringLiteral(")\n") + FixName(f.doc);
        rows.push_back(std::move(row));
    }

    // With an index outside the records rec is null, and size and position are then read from the
    // control like any other property.
    const ComponentInfo* rec =
        index >= 0 && std::size_t(index) < m_common.m_components.size() ? &m_common.m_components[std::size_t(index)] : nullptr;
    for (const VarDesc& v : ti->vars) {
        PropertyRow row;
        row.ownerIndex = index;
        row.name = v.name;
        row.vt = v.vt;
        row.dispid = v.memid;
        row.typeName = MemberTypeName(v.name, v.vt);
        row.help = FixName(v.doc);
        // Members with ids of 200 and above are listed only while exactly one component is
        // selected.
        if (row.typeName.isEmpty() || !(row.dispid < 200 || single)) continue;
        if (row.vt == VT_BOOL && row.dispid == DISPID_KUV_TOOLTIP) continue;
        // Raw string pointers occur in type descriptions but can't be held in a VARIANT, so the
        // row is listed without reading a value.
        if (row.vt == VT_LPSTR || row.vt == VT_LPWSTR) {
            rows.push_back(std::move(row));
            continue;
        }
        const QString lower = row.name.toLower();
        if (row.vt == VT_UI4 && row.dispid >= 200 && rec &&
            (lower.contains(QLatin1String("width")) || lower.contains(QLatin1String("height")) ||
             lower.contains(QLatin1String("left")) || lower.contains(QLatin1String("top")))) {
            const HostRect& m = rec->main;
            // Position and size come from the host's record, not from the control. A negative
            // number keeps its bits in the unsigned field: a top of -120 is held as 4294967176,
            // and SetPropertyValue turns it back.
            row.dwordValue = std::uint32_t(lower.contains(QLatin1String("width"))    ? m.width()
                                           : lower.contains(QLatin1String("height")) ? m.height()
                                           : lower.contains(QLatin1String("left"))   ? m.left
                                                                                     : m.top);
            row.valueRead = true;
            rows.push_back(std::move(row));
            continue;
        }
        Variant value, converted;
        // A failed read or conversion still adds the row, with valueRead unset, so that
        // WriteComponent can report the property instead of silently dropping it.
        if (SUCCEEDED(getProperty(control, row.dispid, &value)) &&
            SUCCEEDED(VariantChangeType(&converted, value, 0, row.vt))) {
            row.storeValue(converted);
            row.valueRead = true;
        }
        rows.push_back(std::move(row));
    }
}

// Applies the same filters to the variables as ReadComponentProperties, but adds no function rows
// and reads no values. Apart from fetching the dispatch object it makes no property calls to the
// control.
void PropertyList::ReadTypedRows(std::int32_t index, Control* control, const QString& id) {
    component = control;
    progId = id;
    rows.clear();
    if (!control) return;
    Variant d;
    if (FAILED(getProperty(control, DISPID_KUV_MEDISPATCH, &d)) || d.vt() != VT_DISPATCH || !d.dispatch()) return;
    const TypeInfo* ti = d.dispatch()->GetTypeInfo();
    if (!ti) return;
    const bool single = m_common.m_selection.size() == 1;
    for (const VarDesc& v : ti->vars) {
        const QString typeName = MemberTypeName(v.name, v.vt);
        if (typeName.isEmpty() || !(v.memid < 200 || single)) continue;
        if (v.vt == VT_BOOL && v.memid == DISPID_KUV_TOOLTIP) continue;
        PropertyRow& row = rows.emplace_back();
        row.ownerIndex = index;
        row.name = v.name;
        row.vt = v.vt;
        row.dispid = v.memid;
        row.typeName = typeName;
        row.help = v.doc;    // as documented; helpOf gives the text the grid shows
    }
}

QString PropertyList::helpOf(const PropertyRow& row) const { return FixName(row.help); }

// The result is the number of component records, not of rows, and it is returned for a bad index
// too. The order of the two rows matters, because ApplyGroupProperties takes them by position.
std::int32_t PropertyList::ReadGroupProperties(std::int32_t index) {
    rows.clear();
    if (index >= 0 && std::size_t(index) < m_common.m_components.size()) {
        const ComponentInfo& r = m_common.m_components[std::size_t(index)];
        progId = r.progId;
        PropertyRow name;
        name.name = QStringLiteral("GroupName");
        name.typeName = QStringLiteral("LPCOLESTR");
        name.vt = VT_BSTR;
        name.help = LoadTranslatedString(IDS_GROUP_NAME_HELP);
        name.textValue = r.caption;
        name.ownerIndex = index;
        name.valueRead = true;
        PropertyRow colour;
        colour.name = QStringLiteral("GroupColor");
        colour.typeName = QStringLiteral("OLE_COLOR");
        colour.vt = VT_I4;
        colour.help = LoadTranslatedString(IDS_GROUP_COLOR_HELP);
        colour.longValue = std::int32_t(r.backColor);
        colour.ownerIndex = index;
        colour.valueRead = true;
        rows.push_back(std::move(name));
        rows.push_back(std::move(colour));
    }
    return std::int32_t(m_common.m_components.size());
}

void PropertyList::ReadPageProperties(std::int32_t index) {
    rows.clear();
    progId.clear();
    if (index < 0 || std::size_t(index) >= m_common.m_pages.size()) return;
    const PageInfo& p = m_common.m_pages[std::size_t(index)];
    // The returned reference points into rows and lasts only until the next add, so each value is
    // set in the same statement. ApplyPageProperties reads these rows by position, so a change of
    // order or number here has to be made there as well.
    auto add = [&](const char* name, const char* type, VARTYPE vt, int help) -> PropertyRow& {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.typeName = QString::fromLatin1(type);
        r.vt = vt;
        r.help = LoadTranslatedString(help);
        r.ownerIndex = index;
        r.valueRead = true;
        rows.push_back(std::move(r));
        return rows.back();
    };
    add("Name", "LPCOLESTR", VT_BSTR, IDS_PAGE_NAME_HELP).textValue = p.name;
    add("Back color", "OLE_COLOR", VT_I4, IDS_PAGE_BACK_COLOR_HELP).longValue = std::int32_t(p.backColor);
    add("Grid color", "OLE_COLOR", VT_I4, IDS_PAGE_GRID_COLOR_HELP).longValue = std::int32_t(p.foreColor);
    add("Visible grid", "VARIANT_BOOL", VT_BOOL, IDS_PAGE_GRID_HELP).boolValue = p.coordinateGrid;
    add("Visible on start", "VARIANT_BOOL", VT_BOOL, IDS_PAGE_START_HELP).boolValue = p.startVisibility;
}

bool PropertyList::SetPropertyValue(PropertyRow& row, Variant& value) {
    // Clears the caller's variant on every way out, including the early errors, so the value can't
    // be used after the call.
    struct Clear {
        Variant& v;
        ~Clear() { v.clear(); }
    } clearValue{value};
    const std::size_t size = m_common.m_components.size();
    if (row.ownerIndex < 0 || std::size_t(row.ownerIndex) >= size) {
        diagnostic(csprintf("Error: size = %u, index = %u\n", unsigned(size), unsigned(row.ownerIndex)));
        return false;
    }
    ComponentInfo& rec = m_common.m_components[std::size_t(row.ownerIndex)];
    if (!IsTypeCompatible(row.vt, value.vt())) {
        diagnostic(QStringLiteral("Error:"));
        diagnostic(QStringLiteral("Error: Component = %1, Property = %2, pProp = %3")
                       .arg(rec.caption, row.name, csprintf("%p", row.mainItem)));
        diagnostic(QStringLiteral("Error: typeCur = %1, valueCur = %2").arg(vartypeName(row.vt), variantValueText(row.value())));
        diagnostic(QStringLiteral("Error: typeNew = %1, valueNew = %2").arg(vartypeName(value.vt()), variantValueText(value)));
        return false;
    }
    Variant converted;
    // A failed conversion leaves the row as it was. So does the next test, which refuses texts
    // that have their own dialogs.
    if (FAILED(VariantChangeType(&converted, value, 0, row.vt))) return false;
    if (row.vt == VT_BSTR && isDialogText(row.name)) return false;
    // The row takes the value before the control is asked, so a false from the last two returns
    // doesn't mean that the row is unchanged.
    row.storeValue(converted);
    const QString lower = row.name.toLower();
    if (!rec.isOperatorView && (lower == QLatin1String("left") || lower == QLatin1String("top") ||
                                lower == QLatin1String("width") || lower == QLatin1String("height"))) {
        // A DWORD coordinate carries the signed value's bits (design-view tops are below 0).
        Variant i = converted.vt() == VT_UI4 ? Variant(std::int32_t(converted.ui4())) : Variant();
        if (i.isEmpty() && FAILED(VariantChangeType(&i, converted, 0, VT_I4))) i.clear();
        if (lower == QLatin1String("left") && !i.isEmpty()) {
            // The width is taken before left changes, so the component moves without being
            // resized: a block from 10 to 110 with a new left of 30 ends at 130. Both rectangles
            // get the same edges, and top works alike.
            const std::int32_t w = rec.block.width();
            rec.main.left = rec.block.left = i.i4();
            rec.main.right = rec.block.right = i.i4() + w;
        } else if (lower == QLatin1String("top") && !i.isEmpty()) {
            const std::int32_t h = rec.block.height();
            rec.main.top = rec.block.top = i.i4();
            rec.main.bottom = rec.block.bottom = i.i4() + h;
        }
        return true;
    }
    // From here on the value goes to the control remembered by the last component read, which may
    // have lost its window since then.
    if (!IsLiveWindow(component.get())) return false;
    return SUCCEEDED(putProperty(component.get(), row.dispid, converted));
}

void PropertyList::ApplyGroupProperties(std::int32_t index) {
    // The row count is the only sign that rows came from ReadGroupProperties, so call the two as a
    // pair with no other Read in between.
    if (index < 0 || std::size_t(index) >= m_common.m_components.size() || rows.size() != 2) return;
    ComponentInfo& r = m_common.m_components[std::size_t(index)];
    r.caption = rows[0].textValue;
    r.backColor = std::uint32_t(rows[1].longValue);
}

void PropertyList::ApplyPageProperties(std::int32_t index) {
    if (index < 0 || std::size_t(index) >= m_common.m_pages.size()) return;
    PageInfo& p = m_common.m_pages[std::size_t(index)];
    // With any other number of rows the page keeps its values, though the title message is still
    // posted. Posting only queues it, so the window handles it after the fields are set.
    if (rows.size() == 5) {
        p.name = rows[0].textValue;
        p.backColor = std::uint32_t(rows[1].longValue);
        p.foreColor = std::uint32_t(rows[2].longValue);
        p.coordinateGrid = rows[3].boolValue;
        p.startVisibility = rows[4].boolValue;
    }
    if (p.design) PostMessage(p.design, WM_KUV_PAGE_TITLE, 0, 0);
}

QString PropertyList::ValueText(std::size_t index) const {
    if (index >= rows.size()) return {};
    const PropertyRow& r = rows[index];
    switch (r.vt) {
    case VT_I2: return csprintf("%d", int(r.shortValue));
    case VT_I4: return csprintf("%d", r.longValue);
    // %g keeps six significant digits, so 1234567 shows as 1.23457e+06 and the text may be less
    // exact than the stored value.
    case VT_R4: return csprintf("%g", double(r.floatValue));
    case VT_R8: return csprintf("%g", r.doubleValue);
    case VT_BSTR: return r.textValue;
    case VT_BOOL: return r.boolValue ? QStringLiteral("true") : QStringLiteral("false");
    case VT_UI2: return csprintf("%u", r.wordValue);
    case VT_UI4: return csprintf("%u", r.dwordValue);
    case VT_I8: return QString::number(qlonglong(r.longlongValue));
    case VT_UI8: return QString::number(qulonglong(r.ulonglongValue));
    case VT_INT: return csprintf("%i", r.intValue);
    case VT_UINT: return csprintf("%u", r.uintValue);
    default: return {};
    }
}

} // namespace kuv
