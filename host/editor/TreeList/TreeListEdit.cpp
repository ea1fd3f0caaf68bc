// In-place editing of item and cell texts (edit box, editable combo, list
// combo, stepping and check-box cells) and the tracking tooltip for texts cut
// off by their column.
#include "TreeListData.h"

#include <QFontMetrics>

#include <algorithm>

namespace kuv {

namespace {

constexpr UINT_PTR kEditorSubclass = 0x544C;   // "TL"

// GetKeyState reports a pressed key in the sign bit, hence the test for a negative value. It gives
// the key state as of the message being handled, not of this instant.
bool held(int vk) { return GetKeyState(vk) < 0; }

// A limit of 0 or less means 1024 entries. A list shorter than the limit comes back whole.
QStringList limited(const QStringList& list, int limit) {
    int n = limit > 0 ? limit : 1024;
    return list.mid(0, n);
}

} // namespace

// The search text counts only up to 750 ticks after its last key. With out given, the text is
// copied there and the result is 1 or 0; without it, the result is the length, so a caller can ask
// for the size first.
LRESULT TreeListWnd::searchString(QString* out) {
    std::uint64_t last = 0;
    QString text = treeListSearchText(&last);
    bool recent = !text.isEmpty() && treeListTicks() - last <= 750;
    if (out) {
        *out = recent ? text : QString();
        return recent ? 1 : 0;
    }
    return recent ? LRESULT(text.size()) : 0;
}

// ---- column edit settings ---------------------------------------------------------------------

LRESULT TreeListWnd::setColumnEdit(WPARAM w, LPARAM l) {
    // w packs all settings: flags in bits 0 to 7, mode in 8 to 10, column in 11 to 16, separator
    // in 17 to 24 and the entry limit in 25 to 31. For example 0x761300 is mode 3 for column 2
    // with ';' (0x3B) as separator, no flags and no limit.
    int flags = int(w & 0xFF);
    int mode = int((w >> 8) & 7);
    int column = int((w >> 11) & 0x3F);
    QChar separator(char16_t((w >> 17) & 0xFF));
    int limit = int((w >> 25) & 0x7F);
    // A tree without any defined columns still has column 0, so at least one column is accepted
    // here and in the other editing methods.
    if (column >= std::max(1, m_columnCount)) return 0;
    if (mode >= 6 && column == 0) return 0;
    TreeListColumn& col = m_columns[column];
    bool wasCheck = col.editMode >= 6;
    int oldFlags = col.editFlags;
    // Mode 0 turns editing off and wipes what the former mode left behind.
    if (mode == 0) {
        col.editMode = 0;
        col.editFlags = 0;
        col.separator = QChar();
        col.listLimit = 0;
        col.editList.clear();
    } else {
        col.editMode = mode;
        col.editFlags = flags;
        col.separator = separator;
        col.listLimit = limit;
        // The old entries go even when l is zero, so a new mode never runs with the former list.
        col.editList.clear();
        if (l) {
            // The flag decides which type l points to: a ready string list, or one string to be
            // split at the separator. With a null separator the whole string becomes the only
            // entry.
            if (flags & TLE_ARRAYLIST) {
                col.editList = *reinterpret_cast<const QStringList*>(l);
            } else {
                const QString& text = *reinterpret_cast<const QString*>(l);
                col.editList = separator.isNull() ? QStringList{text} : text.split(separator);
            }
        }
    }
    // The image numbers belonged to the former entries, so the link between entry and image is
    // dropped with every change.
    col.imageBase = -1;
    // The check images are built once, for the first column that needs them, and the item height
    // is worked out again after that.
    if (mode >= 6 && !m_images[3]) {
        buildCheckImages(3);
        updateItemHeight();
    }
    // Repaints only if check boxes appear or vanish, or if the lock flag flips; the exclusive or
    // leaves exactly the flags that differ.
    if (wasCheck != (mode >= 6) || ((oldFlags ^ col.editFlags) & TLE_LOCKBIT)) invalidateColumn(column);
    return 1;
}

// ---- the editor ---------------------------------------------------------------------------------

HWND TreeListWnd::createEditor(UINT options, HTREEITEM h, const QStringList* entries, int selectIndex) {
    // options packs the request: the column in the low bits, the wanted selection in bits 8 to 27
    // and the kind of editor in bits 29 and 30, besides the full-cell flag.
    int column = int(options & TLEO_COLUMNMASK);
    if (column >= std::max(1, m_columnCount) || !item(h)) return 0;
    // The edited cell becomes the caret first. Selecting and scrolling can reach the parent, so
    // the item is looked up again after each of the two.
    if (h != m_caret || column != m_caretColumn) {
        selectItem(h, (m_exStyle & TLS_EX_CELLSELECT) ? column : 0, 0);
        if (!item(h)) return 0;
    }
    ensureVisible(h, column);
    if (!item(h)) return 0;
    if (m_editor) {
        HWND old = m_editor;
        m_editor = 0;
        DestroyWindow(old);
    }
    int kind = int((options >> 29) & 3);
    // Kind 3 has no editor of its own and falls back to the edit box.
    if (kind == 3) kind = 0;
    bool fullCell = options & TLEO_FULLCELL;
    const TreeListColumn& col = m_columns[column];
    HWND ed;
    if (kind == 0) {
        DWORD style = WS_CHILD | WS_BORDER | ES_AUTOHSCROLL;
        // Only a full-cell box aligns its text like the column; a box sized to its text is moved
        // as a whole further down.
        if (fullCell) style |= col.align == 1 ? DWORD(ES_CENTER) : col.align == 2 ? DWORD(ES_RIGHT) : 0u;
        // The box starts tiny and hidden, because its place is worked out later and the parent can
        // still refuse the edit.
        ed = CreateWindowEx(0, QStringLiteral("EDIT"), QString(), style, QRect(0, 0, 10, 10), hwnd(), TL_EDITOR_ID);
        if (ed) SendMessage(ed, EM_LIMITTEXT, 2048, 0);
    } else {
        DWORD style = WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_AUTOHSCROLL | (kind == 2 ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
        ed = CreateWindowEx(0, QStringLiteral("COMBOBOX"), QString(), style, QRect(0, 0, 10, 10), hwnd(), TL_EDITOR_ID);
        if (ed) {
            SendMessage(ed, CB_LIMITTEXT, 2048, 0);
            SendMessage(ed, CB_RESETCONTENT, 0, 0);
        }
    }
    if (!ed) return 0;
    // Handle and kind are stored before any text is set, since onCommand reads the kind as soon as
    // the editor sends a change code.
    m_editor = ed;
    m_editKind = kind;
    bool isCombo = kind != 0;
    SetWindowSubclass(ed, kEditorSubclass, [this, isCombo](HWND e, UINT msg, WPARAM w, LPARAM l) {
        return editorProc(e, msg, w, l, isCombo, false);
    });

    // Text and place.
    QRect rc;
    // The column number travels in the top byte of the code, so column 2 adds 0x02000000.
    WPARAM code = column == 0 ? TVIR_TEXT : (TVIR_COLUMN | TVIR_TEXT | (WPARAM(column) << 24));
    if (fullCell && column > 0) code = TVIR_COLUMN | (WPARAM(column) << 24);
    itemRect(h, code, &rc);
    if (fullCell && column > 0) {
        TreeListCell* c = cell(h, column, false);
        // The editor starts to the right of the check box or cell image, so that this stays
        // visible. Without a check box the room is left only if the cell really has a drawn image.
        if (col.editMode >= 6 && m_images[3]) rc.setLeft(rc.left() + m_checkSize.width());
        else if (c && (c->flags & TLX_IMAGEDRAWN)) rc.setLeft(rc.left() + m_cellSize.width());
    }
    QString text;
    bool fromCallback = false;
    UINT state = item(h)->state;
    if (column == 0) {
        fromCallback = item(h)->callbacks & TLX_CBTEXT;
    } else if (TreeListCell* c = cell(h, column, false)) {
        fromCallback = c->callbacks & TLX_CBTEXT;
        state = c->state;
    }
    if (QString* t = itemText(h, column)) text = *t;
    // Fetching the text may have let the parent delete the item or open another editor; in both
    // cases this call has nothing left to set up.
    if (!item(h) || m_editor != ed) return 0;
    // endEdit uses this to send the new text to the parent instead of storing it.
    m_editFromCallback = fromCallback;
    QFont font = fontOf(state);
    int textW = QFontMetrics(font).horizontalAdvance(text);
    int width;
    if (fullCell) {
        QRect cellRc;
        itemRect(h, column == 0 ? TVIR_COLUMN : (TVIR_COLUMN | (WPARAM(column) << 24)), &cellRc);
        // QRect::right() is the last pixel inside, hence the + 1; the 2 makes up for the shift to
        // the right when the box is placed. Left 100 and right 199 give a width of 98.
        width = std::max(0, rc.right() + 1 - rc.left() - 2);
    } else {
        // Leaves room to type: a text 100 pixels wide with 12 characters gets max(110, 48) + 12 =
        // 122 pixels. A combo box also needs room for its arrow button.
        width = std::max(textW + 10, isCombo ? 60 : 48) + int(text.size());
        if (isCombo) width += GetSystemMetrics(SM_CXHSCROLL);
        // Centres the box over the text area, and it may stick out on both sides: left 100, width
        // 80 and a box of 122 give 100 - 21 = 79.
        if (column > 0 && col.align == 1) rc.moveLeft(rc.left() + (rc.width() - width) / 2);
        else if (column > 0 && col.align == 2) rc.moveLeft(rc.right() + 1 - width);
    }

    NMTVDISPINFOW di;
    fillTv(di.item, h, column, 0x801D);
    // The parent gets its own copy, so what it writes there does not reach the editor.
    QString shown = text;
    di.item.pszText = &shown;
    di.item.cchTextMax = int(shown.size());
    // A nonzero reply refuses the edit. The editor is destroyed here only if it is still the
    // current one, because the parent's handler may have replaced it.
    if (notify(&di.hdr, TVN_BEGINLABELEDITW) || !item(h) || m_editor != ed) {
        if (m_editor == ed) {
            m_editor = 0;
            DestroyWindow(ed);
        }
        return 0;
    }
    hideTooltip();
    SetFocus(ed);
    // The change of focus runs message handlers, so item and editor are checked once more.
    if (!item(h) || m_editor != ed) return 0;
    // The height given to a combo box includes its drop-down list, hence 260 rather than the
    // height of a line.
    if (isCombo) MoveWindow(ed, rc.left() + 2, rc.top(), width, 260, true);
    else MoveWindow(ed, rc.left() + 2, rc.top() + 1, width, m_fontHeight + 4, true);
    ShowWindow(ed, SW_SHOW);
    SendMessage(ed, WM_SETFONT, WPARAM(fontHandle(state & TVIS_BOLD)), 0);
    // Filling the editor raises change codes that set m_textChanged. The value from before is put
    // back below, so that only the user's input counts as a change.
    bool changed = m_textChanged;
    if (entries && isCombo) {
        for (const QString& e : *entries) SendMessage(ed, CB_ADDSTRING, 0, LPARAM(&e));
        int found = -1;
        for (int i = 0; i < entries->size(); ++i)
            if ((*entries)[i] == text) {
                found = i;
                break;
            }
        // -2 means that the caller leaves the choice to the text match. A combo limited to its
        // list cannot show other text, so it falls back to the first entry when nothing is chosen.
        if (selectIndex != -2) found = selectIndex;
        if (found < 0 && kind == 2 && !entries->isEmpty()) found = 0;
        // Widening through intptr_t keeps -1, no selection, negative in the message parameter.
        SendMessage(ed, CB_SETCURSEL, WPARAM(std::intptr_t(found)), 0);
    }
    if (kind != 2) SendMessage(ed, WM_SETTEXT, 0, LPARAM(&text));
    m_textChanged = changed;
    // The top two of these 20 bits say how to read the rest: 1 = a pixel offset, 2 = a character
    // index, 3 = start and end in nine bits each, 0 = select the whole text. For form 3, a start
    // of 2 and an end of 5 are stored as (5 << 9) + 2 = 2562.
    UINT s = (options >> 8) & 0xFFFFF;
    int start = 0, end = -1;
    switch (s >> 18) {
    case 1: {
        int offset = int(s & 0x3FFFF);
        if (offset > 4) offset -= 4;
        QFontMetrics fm(font);
        int pos = int(text.size());
        int acc = 0;
        // Finds the gap between characters nearest to the offset, changing over at the middle of
        // each character. With characters 8 pixels wide, an offset of 19 is below 16 + 4, so the
        // caret goes before the third one. For a text of three, offset 22 puts it at the end, and
        // 24 or more gives -1, which selects everything.
        for (int i = 0; i < text.size(); ++i) {
            int cw = fm.horizontalAdvance(text[i]);
            if (offset < acc + cw / 2) {
                pos = i;
                break;
            }
            acc += cw;
            if (i + 1 == text.size()) pos = offset >= acc ? -1 : int(text.size());
        }
        if (pos < 0) start = 0, end = -1;
        else start = end = pos;
        break;
    }
    // An index beyond the text is cut to its length, which puts the caret at the end.
    case 2: start = end = std::min(int(s & 0x3FFFF), int(text.size())); break;
    case 3: start = int(s & 0x1FF); end = int((s >> 9) & 0x1FF); break;
    default: break;
    }
    // Start 0 with end -1 selects the whole text in both kinds of editor. A combo limited to its
    // list has no edit field, so it gets no selection.
    if (kind == 0) SendMessage(ed, EM_SETSEL, WPARAM(std::intptr_t(start)), end);
    else if (kind == 1) SendMessage(ed, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
    UpdateWindow(ed);
    m_editItem = h;
    m_editColumn = column;
    m_editSel = s;
    // Up to this point the focus codes of the new editor are ignored by onCommand; from here on,
    // losing the focus ends the edit.
    m_editActive = true;
    return ed;
}

// Works in two ways: if the upper 24 bits of w equal TVEL_ASKPARENT, the parent chooses the editor
// and the low byte is the column; otherwise w is the options word for createEditor.
LRESULT TreeListWnd::editLabel(WPARAM w, HTREEITEM h) {
    if (!(m_style & TVS_EDITLABELS)) return 0;
    if ((w & 0xFFFFFF00u) == TVEL_ASKPARENT) return startEditNotify(h, int(w & 0xFF), TLR_ENTER) ? 1 : 0;
    m_textChanged = false;
    return LRESULT(createEditor(UINT(w), h));
}

// Carries out the edit mode set for the column, either by changing the cell at once or by opening
// an editor. reason is a TLR_ code or, from 32 up to 0xFFFF, the character typed. The result is 0
// if nothing was started.
LRESULT TreeListWnd::columnEdit(HTREEITEM h, int column, UINT reason, QPoint pt) {
    if (!(m_style & TVS_EDITLABELS) || m_editActive) return 0;
    if (column < 0 || column >= std::max(1, m_columnCount) || !item(h)) return 0;
    const TreeListColumn& col = m_columns[column];
    int mode = col.editMode;
    if (!mode) return 0;
    if (col.editFlags & TLE_LOCKBIT) {
        UINT state = column == 0 ? item(h)->state : (cell(h, column, false) ? cell(h, column, false)->state : 0);
        // 0x8000 is the top bit of the four-bit state image number, so in a column with the lock
        // flag the numbers 8 to 15 mark a locked cell.
        if (state & 0x8000) return 0;
    }
    bool isChar = reason >= 32 && reason < 0x10000;
    if (isChar) {
        // Typing starts an edit only in modes that have a text field, and not with a space.
        if (!(mode == 1 || mode == 2 || mode == 5 || mode == 7) || (col.editFlags & TLE_NOCHARS) || reason < 33) return 0;
        m_textChanged = true;
    } else if (reason == TLR_ENTER || reason >= TLR_DBLCLICK) {
        m_textChanged = false;
    }
    QStringList entries = limited(col.editList, col.listLimit);
    // Modes 4 and 6 act on every trigger. Modes 5 and 7 do so only for a click on the icon and
    // otherwise go on to the edit box.
    bool step = mode == 4 || mode == 6 || ((mode == 5 || mode == 7) && reason == TLR_ICONCLICK);
    if (step) {
        TVITEMW tv;
        QString text;
        tv.hItem = h;
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | (column ? UINT(TLIF_SUBITEM) : 0u);
        // For columns after the first, cChildren carries the column number and TLIF_SUBITEM marks
        // it as such. The same holds for the write further down.
        tv.cChildren = column;
        tv.stateMask = 0xFFFFFFFF;
        tv.pszText = &text;
        tv.cchTextMax = 2052;
        if (!getItem(&tv)) return 0;
        // A text supplied on demand comes back as a marker, which must be resolved before it can
        // be looked up in the list.
        if (isCallbackText(tv.pszText)) {
            QString* t = itemText(h, column);
            text = t ? *t : QString();
        }
        UINT state = tv.state;
        int index = -1;
        if (mode == 4 || mode == 5 || !entries.isEmpty()) {
            if (entries.isEmpty()) return 0;
            // Steps to the entry after the current text and wraps round: with A, B, C the text B
            // gives C and C gives A. A text not in the list also gives A. Check-box modes without
            // a list skip this and keep their text.
            int at = int(entries.indexOf(text));
            index = (at < 0 || at + 1 >= entries.size()) ? 0 : at + 1;
            text = entries[index];
        }
        if (mode >= 6) {
            // The state image number sits in bits 12 to 15. An unticked box with state 0x1000 has
            // number 1 and becomes 2, so 0x2000; with TLS_EX_BITCHECK it goes from 0 to 1 instead.
            // In a lockable column the bit of value 8 is split off first and added back unchanged.
            UINT img = (state >> 12) & 0xF;
            UINT keep = (col.editFlags & TLE_LOCKBIT) ? (img & 8) : 0;
            UINT b = (col.editFlags & TLE_LOCKBIT) ? (img & 7) : img;
            bool bit = m_exStyle & TLS_EX_BITCHECK;
            bool checked = bit ? b == 1 : b == 2;
            UINT nb = checked ? (bit ? 0 : 1) : (bit ? 1 : 2);
            state = (state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(keep | nb);
        }
        TVITEMW set;
        set.hItem = h;
        set.mask = TVIF_TEXT | TVIF_STATE | (column ? UINT(TLIF_SUBITEM) : 0u);
        set.cChildren = column;
        set.pszText = &text;
        set.state = state;
        // Restricts the write to the state image bits, so selection and other state bits of the
        // item stay as they are.
        set.stateMask = TVIS_STATEIMAGEMASK;
        // The image follows the entry if a base is set: base 10 and entry 2 give 12. index stays
        // -1 for a check box without a list, and its image is then left alone.
        if (col.imageBase >= 0 && index >= 0) {
            set.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            set.iImage = set.iSelectedImage = col.imageBase + index;
        }
        LRESULT r = setItem(&set);
        // The parent hears about the change only after it has been stored, and only if the item
        // still exists.
        if (!item(h)) return r;
        NMTREEVIEWW nm;
        nm.action = reason;
        fillTv(nm.itemNew, h, column, 0x801D);
        nm.itemNew.state = state;
        QString sent = text;
        nm.itemNew.pszText = &sent;
        nm.itemNew.cchTextMax = 256;
        nm.ptDrag = pt;
        notify(&nm.hdr, mode >= 6 ? TLN_CHECKCHANGED : TLN_STEPCHANGED);
        return r;
    }
    int kind = mode == 2 ? 1 : mode == 3 ? 2 : 0;
    UINT options = UINT(column) | (UINT(kind) << 29) | ((col.editFlags & TLE_FULLCELL) ? TLEO_FULLCELL : 0);
    if (reason == TLR_CLICK && !(m_exStyle & TLS_EX_EDITSELECTALL)) {
        QRect rc;
        itemRect(h, column == 0 ? TVIR_TEXT : (TVIR_COLUMN | TVIR_TEXT | (WPARAM(column) << 24)), &rc);
        // A click places the caret where the mouse was. With the text starting at 50 and a click
        // at 75 the offset is 23. The clamp keeps it within 18 bits, so it cannot spill into the
        // form number 1 added above them.
        int offset = std::clamp(pt.x() - rc.left() - 2, 0, 0x3FFFF);
        options |= ((1u << 18) | UINT(offset)) << 8;
    }
    // Flags and change mark are copied first, since createEditor runs message handlers that can
    // alter both.
    UINT flags = col.editFlags;
    bool textChanged = m_textChanged;
    HWND ed = createEditor(options, h, kind ? &entries : nullptr);
    if (!ed) return 0;
    m_textChanged = textChanged;
    if (kind && (flags & TLE_OPENLIST)) SendMessage(ed, CB_SHOWDROPDOWN, 1, 0);
    // The character goes in last, when the whole text is selected, so it replaces the old text.
    if (isChar) SendMessage(ed, WM_CHAR, WPARAM(reason), 1);
    return 1;
}

// Leaves the choice of editor to the parent, which answers TLN_STARTEDIT with flags and may supply
// the entries for a combo box. A typed reason has TLR_CHARFLAG set and the character in its low 16
// bits.
LRESULT TreeListWnd::startEditNotify(HTREEITEM h, int column, UINT reason, QPoint pt) {
    if (!(m_style & TVS_EDITLABELS) || !item(h) || column < 0 || column >= std::max(1, m_columnCount)) return 0;
    bool typed = reason & TLR_CHARFLAG;
    UINT ch = reason & 0xFFFF;
    if (typed) {
        // Keys pressed together with Alt or Ctrl are commands rather than text. Of the control
        // characters only Return (13) gets through.
        if (held(VK_MENU) || held(VK_CONTROL)) return 0;
        if (ch < 32 && ch != 13) return 0;
    }
    NMTLSTARTEDIT rec;
    fillTv(rec.item, h, column, 0x801C);
    QString text;
    if (QString* t = itemText(h, column)) text = *t;
    if (!item(h)) return 0;
    rec.item.pszText = &text;
    rec.item.cchTextMax = int(text.size());
    rec.uAction = reason;
    // The parent may change this default, but more than 1024 entries are never taken.
    rec.uMaxEntries = 255;
    rec.uPosX = UINT(pt.x());
    rec.uPosY = UINT(pt.y());
    LRESULT r = notify(&rec.hdr, TLN_STARTEDIT);
    if (!r || !item(h)) return 0;
    UINT result = UINT(r);
    // TLSE_LIST has an effect only together with TLSE_COMBO; without the latter the editor is a
    // plain edit box.
    int kind = (result & TLSE_COMBO) ? ((result & TLSE_LIST) ? 2 : 1) : 0;
    // The full-cell bit is passed on unchanged, so TLSE_FULLCELL and TLEO_FULLCELL must have the
    // same value.
    UINT options = UINT(column) | (UINT(kind) << 29) | (result & TLSE_FULLCELL);
    if (reason == TLR_CLICK && !(m_exStyle & TLS_EX_EDITSELECTALL)) {
        QRect rc;
        itemRect(h, column == 0 ? TVIR_TEXT : (TVIR_COLUMN | TVIR_TEXT | (WPARAM(column) << 24)), &rc);
        int offset = std::clamp(pt.x() - rc.left() - 2, 0, 0x3FFFF);
        options |= ((1u << 18) | UINT(offset)) << 8;
    }
    // The lists are copied at once; nothing is freed across owners.
    QStringList entries;
    int limit = int(std::min<UINT>(rec.uMaxEntries, 1024));
    // A ready list takes precedence over a single string. The string is split at the character in
    // bits 8 to 15 of the reply, or taken as one entry if that is zero, and entries are cut to
    // 1023 characters.
    if (rec.pTextEntries) {
        entries = rec.pTextEntries->mid(0, limit);
    } else if (rec.pTextList) {
        QChar sep(char16_t((result >> 8) & 0xFF));
        QStringList all = sep.isNull() ? QStringList{*rec.pTextList} : rec.pTextList->split(sep);
        for (const QString& e : all.mid(0, limit)) entries << e.left(1023);
    }
    bool changed = m_textChanged;
    HWND ed = createEditor(options, h, kind ? &entries : nullptr);
    if (!ed) return 0;
    if (kind) {
        if (rec.uDroppedWidth) SendMessage(ed, CB_SETDROPPEDWIDTH, rec.uDroppedWidth, 0);
        if (result & TLSE_OPENLIST) SendMessage(ed, CB_SHOWDROPDOWN, 1, 0);
    }
    if (typed) {
        // The mark from before is restored ahead of the character, so that the change caused by
        // typing it still counts.
        m_textChanged = changed;
        SendMessage(ed, WM_CHAR, WPARAM(ch), 1);
    } else {
        m_textChanged = false;
    }
    return m_editor ? 1 : 0;
}

// Ends the edit, tells the parent and stores the text unless the parent objects. The editor is
// only hidden here; it remains in m_editor until createEditor replaces it.
LRESULT TreeListWnd::endEdit(bool cancel, bool enter) {
    if (!m_editActive) return 0;
    HTREEITEM h = m_editItem;
    int column = m_editColumn;
    bool fromCallback = m_editFromCallback;
    // Cleared before anything else, because hiding the editor can take its focus away and bring a
    // second call here, which must find no edit in progress.
    m_editActive = false;
    m_editItem = 0;
    m_editColumn = 0;
    m_editFromCallback = false;
    HWND ed = m_editor;
    QString text;
    int comboSel = -1;
    if (ed) {
        text = GetWindowText(ed).left(2051);
        // Gives -1 if the text was typed freely and no list entry is selected.
        if (m_editKind) comboSel = int(SendMessage(ed, CB_GETCURSEL, 0, 0));
        ShowWindow(ed, SW_HIDE);
    }
    invalidateRow(h);
    if (!item(h)) return 0;
    NMTVDISPINFOW di;
    fillTv(di.item, h, column, 0x801C);
    if (cancel) {
        // A cancelled edit is reported without text, and the reply to it makes no difference.
        di.item.mask = TLIF_CANCELLED | 0x801C;
        di.item.pszText = nullptr;
        di.item.cchTextMax = 0;
    } else {
        di.item.mask = 0x801D | (m_textChanged ? UINT(TLIF_TEXTCHANGED) : 0u) | (enter ? UINT(TLIF_RETURNKEY) : 0u);
        di.item.pszText = &text;
        di.item.cchTextMax = 2051;
    }
    LRESULT r = notify(&di.hdr, TVN_ENDLABELEDITW);
    // A nonzero reply keeps the stored text as it was. The handler may also have deleted the item.
    if (r || cancel || !item(h)) return 0;
    // A text supplied on demand belongs to the parent, so the new one is sent there. setItem is
    // not called, and the item goes on asking the parent for its text.
    if (fromCallback) {
        NMTVDISPINFOW set;
        fillTv(set.item, h, column, 0x801D);
        set.item.stateMask = 0xFFFFFF1D;
        set.item.pszText = &text;
        set.item.cchTextMax = int(text.size());
        notify(&set.hdr, TVN_SETDISPINFOW);
        return 1;
    }
    const TreeListColumn& col = m_columns[std::min(column, TL_MAXCOLUMNS - 1)];
    TVITEMW tv;
    tv.hItem = h;
    tv.mask = TVIF_TEXT | (column ? UINT(TLIF_SUBITEM) : 0u);
    tv.cChildren = column;
    tv.pszText = &text;
    if (col.imageBase >= 0 && col.editMode) {
        int entry = -1;
        if (col.editMode == 2 || col.editMode == 3) {
            // In combo modes the selected entry gives the image. Freely typed text has none, and
            // -2 then leaves the image unchanged.
            if (comboSel >= 0) entry = comboSel;
            else entry = -2;
        } else {
            entry = int(limited(col.editList, col.listLimit).indexOf(text));
        }
        if (entry != -2) {
            tv.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            tv.iImage = tv.iSelectedImage = col.imageBase + entry;
        }
    }
    // With this flag, Return stores the text and moves on to the row below, while an unchanged
    // text ends the edit with neither a write nor a move.
    if ((col.editFlags & TLE_ONLYCHANGED) && enter && col.editMode != 0 && col.editMode != 4) {
        QString* stored = itemText(h, column);
        if (!m_textChanged && stored && *stored == text) return 1;
        setItem(&tv);
        // Storing the text may leave the row list out of date, so it is refreshed before the row
        // number is used.
        ensureRows();
        // row is the position plus one and therefore already the index of the next row. An item at
        // index 4 leads to m_rows[5]; the last row fails the size test and the selection stays
        // where it is.
        if (TreeListItem* it = item(h); it && it->row > 0 && std::size_t(it->row) < m_rows.size()) {
            HTREEITEM next = m_rows[std::size_t(it->row)];
            selectItem(next, (m_exStyle & TLS_EX_CELLSELECT) ? column : 0, TVC_BYKEYBOARD | TVC_EXCLUSIVE);
            // The parent may have refused the new selection or deleted items, so it is the actual
            // caret that is scrolled into view.
            if (item(m_caret)) ensureVisible(m_caret, column);
        }
        return 1;
    }
    setItem(&tv);
    return 1;
}

// Handles the editor's messages: the usual codes of edit and combo boxes, and the TLCN_ codes that
// editorProc sends for keys and for text set by program.
LRESULT TreeListWnd::onCommand(WPARAM w, LPARAM) {
    if (LOWORD(w) != TL_EDITOR_ID) return 0;
    WORD code = HIWORD(w);
    bool combo = m_editKind != 0;
    // Edit and combo boxes number their notifications independently, so a code is compared only
    // with the set that fits the current editor.
    if (code == TLCN_TEXTSET || (!combo && code == EN_CHANGE) ||
        (combo && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE))) {
        m_textChanged = true;
        return 0;
    }
    if (code == TLCN_ACCEPT || (!combo && code == EN_KILLFOCUS) || (combo && code == CBN_KILLFOCUS)) {
        // After Return the loss of focus follows as a second message, and by then the edit is
        // already over.
        if (!m_editActive) return 0;
        endEdit(false, code == TLCN_ACCEPT);
        // After Return the tree takes the focus back. When the focus was lost, it stays with the
        // window that received it, unless a combo box still holds it itself.
        if (code == TLCN_ACCEPT || (combo && code == CBN_KILLFOCUS && GetFocus() == m_editor)) SetFocus(hwnd());
        return 0;
    }
    if (code == TLCN_CANCEL) {
        endEdit(true, false);
        SetFocus(hwnd());
        return 0;
    }
    return 0;
}

// Sees the editor's messages before the control does, turns the keys that end an edit into
// commands for the tree, and passes the rest on.
LRESULT TreeListWnd::editorProc(HWND e, UINT msg, WPARAM w, LPARAM l, bool isCombo, bool) {
    HWND me = hwnd();
    switch (msg) {
    case WM_SETTEXT: {
        // The control takes the text first, so that it is already in place when the tree is told.
        LRESULT r = DefSubclassProc(e, msg, w, l);
        SendMessage(me, WM_COMMAND, MAKEWPARAM(TL_EDITOR_ID, TLCN_TEXTSET), LPARAM(e));
        return r;
    }
    // Inside a dialog, Return, Escape and the arrow keys would otherwise go to the dialog's own
    // keyboard handling.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
        if (w == VK_RETURN) {
            SendMessage(me, WM_COMMAND, MAKEWPARAM(TL_EDITOR_ID, TLCN_ACCEPT), LPARAM(e));
            return 0;
        }
        if (w == VK_ESCAPE) {
            SendMessage(me, WM_COMMAND, MAKEWPARAM(TL_EDITOR_ID, TLCN_CANCEL), LPARAM(e));
            return 0;
        }
        // In this mode arrow keys can leave the editor. With Shift held they keep their usual job
        // of extending the selection.
        if ((m_exStyle & TLS_EX_STEPOUT) && !held(VK_SHIFT)) {
            bool out = false;
            if (!isCombo && (w == VK_LEFT || w == VK_RIGHT)) {
                DWORD start = 0, end = 0;
                SendMessage(e, EM_GETSEL, WPARAM(&start), LPARAM(&end));
                int len = int(SendMessage(e, WM_GETTEXTLENGTH, 0, 0));
                // Left leaves only when the caret is at the very start and nothing is selected, so
                // within the text it still moves the caret.
                out = w == VK_LEFT ? (start == 0 && end == 0) : int(end) >= len && int(start) >= len;
                // For Right only the end of the selection counts, so a fully selected text is left
                // as well.
                if (w == VK_RIGHT) out = int(end) >= len;
            } else if (!isCombo && (w == VK_UP || w == VK_DOWN)) {
                out = true;
            }
            if (out) {
                // Posted in this order, so that this handler returns first, the text is stored
                // next, and only then does the tree receive the arrow key and move.
                PostMessage(me, WM_COMMAND, MAKEWPARAM(TL_EDITOR_ID, TLCN_ACCEPT), LPARAM(e));
                PostMessage(me, WM_KEYDOWN, w, 0x500001);
                PostMessage(me, WM_KEYUP, w, LPARAM(0xC0500001));
                return 0;
            }
        }
        // The first Down opens a closed list instead of changing the selection unseen.
        if (isCombo && w == VK_DOWN && !SendMessage(e, CB_GETDROPPEDSTATE, 0, 0)) {
            SendMessage(e, CB_SHOWDROPDOWN, 1, 0);
            return 0;
        }
        return DefSubclassProc(e, msg, w, l);
    }
    case WM_CHAR:
        // Both keys were dealt with on key down; as characters they would only make the edit box
        // beep.
        if (w == VK_RETURN || w == VK_ESCAPE) return 0;
        return DefSubclassProc(e, msg, w, l);
    case WM_COMMAND:
        if (HIWORD(w) == TLCN_ACCEPT || HIWORD(w) == TLCN_CANCEL) return SendMessage(me, WM_COMMAND, w, l);
        return DefSubclassProc(e, msg, w, l);
    default:
        return DefSubclassProc(e, msg, w, l);
    }
}

// ---- tooltips ----------------------------------------------------------------------------------

void TreeListWnd::createTooltip() {
    if (m_tooltip) return;
    m_tooltip = CreateWindowEx(0, QStringLiteral("tooltips_class32"), QString(), WS_POPUP, QRect(), hwnd(), TL_TOOLTIP_ID);
    if (!m_tooltip) return;
    TOOLINFOW ti;
    // A tracking tip is shown, moved and hidden only by explicit messages. TTF_IDISHWND makes the
    // window handle the tool's identifier, so hideTooltip and showTip must give the same pair of
    // hwnd and uId.
    ti.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = hwnd();
    ti.uId = UINT_PTR(hwnd());
    // The tooltip asks for its text when it needs it, which is why showTip sets m_tipText before
    // switching the tip on.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessage(m_tooltip, TTM_ADDTOOLW, 0, LPARAM(&ti));
    // Setting a maximum width also lets the tip show several lines.
    SendMessage(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 10000);
}

void TreeListWnd::hideTooltip() {
    if (m_tooltip && m_tipShown) {
        TOOLINFOW ti;
        ti.hwnd = hwnd();
        ti.uId = UINT_PTR(hwnd());
        SendMessage(m_tooltip, TTM_TRACKACTIVATE, 0, LPARAM(&ti));
    }
    m_tipShown = false;
    m_tipItem = 0;
    m_tipColumn = 0;
    m_tipDelay = 0;
    // The window handle may already be gone when this is called, and there is then no timer to
    // stop.
    if (hwnd()) KillTimer(hwnd(), TL_TIMER_ID);
}

// Callers must set m_tipItem and m_tipColumn afterwards; otherwise onTimer finds a different cell
// under the cursor at its next tick and takes the tip down.
void TreeListWnd::showTip(const QString& text, QPoint clientPos, bool bold) {
    if (!m_tooltip) return;
    TOOLINFOW ti;
    ti.hwnd = hwnd();
    ti.uId = UINT_PTR(hwnd());
    if (m_tipShown) SendMessage(m_tooltip, TTM_TRACKACTIVATE, 0, LPARAM(&ti));
    m_tipText = text;
    m_tipBold = bold;
    QPoint screen = ClientToScreen(hwnd(), clientPos);
    SendMessage(m_tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x(), screen.y()));
    SendMessage(m_tooltip, TTM_TRACKACTIVATE, 1, LPARAM(&ti));
    m_tipShown = true;
    m_tipDelay = 0;
    // Uses the same timer as the waiting delay, so this replaces the 500 ms interval. onTimer then
    // checks whether the cursor is still on the cell.
    SetTimer(hwnd(), TL_TIMER_ID, 1500);
}

// Decides which tip belongs to a point. The parent is asked first if the style calls for it; if it
// gives no answer, the cell's own text is shown when it does not fit.
void TreeListWnd::updateTooltip(QPoint pt, bool) {
    if (!m_tooltip || (m_style & TVS_NOTOOLTIPS)) return;
    UINT flags = 0;
    HTREEITEM h = hitTest(pt, &flags);
    int column = (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0;
    bool zone0 = !(flags & TVHT_SUBMASK) && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON));
    bool zoneCell = (flags & (TVHT_ONSUBICON | TVHT_ONSUBLABEL)) != 0;
    // The cell being edited gets no new tip, as it would cover the editor.
    if (m_editActive && h == m_editItem && column == m_editColumn) return;
    if (!h || !(zone0 || zoneCell)) {
        hideTooltip();
        return;
    }
    // Repeated mouse moves over the same cell must neither restart the delay nor make a visible
    // tip flicker.
    if ((m_tipShown || m_tipDelay > 0) && h == m_tipItem && column == m_tipColumn) return;
    QRect label;
    itemRect(h, TVIR_COLUMN | TVIR_TEXT | (WPARAM(column) << 24), &label);
    // Only the part inside the window counts: a label from 150 to 249 in a client area 220 wide
    // leaves 70 pixels.
    int avail = std::min(m_clientW, label.right() + 1) - label.left();
    TreeListItem* it = item(h);
    TreeListCell* c = column ? cell(h, column, false) : nullptr;
    UINT state = c ? c->state : it->state;
    if (m_exStyle & TLS_EX_TOOLTIPNOTIFY) {
        NMTREEVIEWW nm;
        fillTv(nm.itemNew, h, column, 0x801C);
        QString text;
        if (QString* t = itemText(h, column)) text = *t;
        if (!item(h)) return;
        nm.itemNew.pszText = &text;
        nm.itemNew.cchTextMax = int(text.size());
        nm.ptDrag = label.topLeft();
        LRESULT r = notify(&nm.hdr, TLN_GETTOOLTIP);
        if (!item(h)) return;
        if (r) {
            // A nonzero reply with an empty text, or with the on-demand marker, means no tip at
            // all, not even for a text that is cut off.
            QString tip = nm.itemNew.pszText && !isCallbackText(nm.itemNew.pszText) ? *nm.itemNew.pszText : QString();
            if (tip.isEmpty()) {
                hideTooltip();
                return;
            }
            if ((nm.itemNew.mask & 0x40000000) && nm.itemNew.lParam > 0) {
                // Has to come before the fields below are filled, since it clears the tip's item,
                // column and delay.
                hideTooltip();
                m_tipText = tip;
                m_tipPos = nm.ptDrag;
                m_tipItem = h;
                m_tipColumn = column;
                m_tipBold = state & TVIS_BOLD;
                // Rounds the wait up to whole ticks of 500 ms: 1200 gives 1699 / 500 = 3 ticks.
                m_tipDelay = int((nm.itemNew.lParam + 499) / 500);
                SetTimer(hwnd(), TL_TIMER_ID, 500);
                return;
            }
            showTip(tip, nm.ptDrag, state & TVIS_BOLD);
            m_tipItem = h;
            m_tipColumn = column;
            return;
        }
    }
    QString text;
    if (QString* t = itemText(h, column)) text = *t;
    // Fetching the text may have removed the item, so the old pointer is replaced before it can be
    // used.
    if (!(it = item(h))) return;
    bool show;
    // With this style column 0 shows its text even if it fits, cut to 1023 characters.
    if (column == 0 && (m_style & TVS_INFOTIP)) {
        text = text.left(1023);
        show = !text.isEmpty();
    } else {
        int w = QFontMetrics(fontOf(state)).horizontalAdvance(text);
        // Allows 4 pixels of margin: with 70 available, a text of 66 pixels gets a tip and one of
        // 65 does not.
        show = !text.isEmpty() && w + 4 >= avail;
    }
    if (!show) {
        hideTooltip();
        return;
    }
    showTip(text, label.topLeft(), state & TVIS_BOLD);
    m_tipItem = h;
    m_tipColumn = column;
}

// One timer serves two purposes: it counts down to a waiting tip, and it watches the cursor while
// a tip is up.
void TreeListWnd::onTimer() {
    QPoint pt = ScreenToClient(hwnd(), GetCursorPos());
    if (m_tipDelay > 0) {
        if (--m_tipDelay > 0) return;
        UINT flags = 0;
        HTREEITEM h = hitTest(pt, &flags);
        int column = (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0;
        bool zone = column ? (flags & (TVHT_ONSUBICON | TVHT_ONSUBLABEL)) != 0
                           : (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) != 0;
        // The waiting tip appears only if the cursor still rests on the same cell; otherwise the
        // new place is judged afresh.
        if (h && zone && h == m_tipItem && column == m_tipColumn) {
            HTREEITEM keep = h;
            showTip(m_tipText, m_tipPos, m_tipBold);
            m_tipItem = keep;
            m_tipColumn = column;
            return;
        }
        m_tipItem = 0;
        updateTooltip(pt, true);
        return;
    }
    if (m_tipShown) {
        HTREEITEM was = m_tipItem;
        int col = m_tipColumn;
        UINT flags = 0;
        HTREEITEM h = hitTest(pt, &flags);
        int column = (flags & TVHT_SUBMASK) ? TVHT_SUBTOCOL(flags) : 0;
        // The cursor may have left without a mouse move reaching this window, so the timer takes
        // the old tip down and looks at the new place.
        if (h != was || column != col) {
            hideTooltip();
            updateTooltip(pt, true);
        }
        return;
    }
    // Nothing is waiting or shown, so the ticks stop until a tip is wanted again.
    KillTimer(hwnd(), TL_TIMER_ID);
}

} // namespace kuv
