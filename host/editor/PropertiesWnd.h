#pragma once
// "Настраиваемые свойства": the property grid of the first selected component,
// of a selected group box or of the active page. Edits go back to every selected
// component of the same ProgID in the same view (only the rows changed in that
// edit, so what changed the component meanwhile stays), to the group record or
// to the page record; an edit that reaches nothing goes back to the value last
// applied, with a line in the message pane. The pane also carries out the
// operator view's alignment commands on the selected controls.
//
// The grid's items keep the typed value they were given (the row's VARTYPE), so
// a value is written as typed, never through a text round trip.
#include "FramePane.h"

#include <hostcore/PropertyList.h>

#include <kuv/variant.h>
#include <kuv/window.h>

#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMouseEvent;
class QContextMenuEvent;

namespace kuv {

class CCommon;
class CDFlux;
class CPropertiesWnd;
class CWatchView;

// One item of the grid: a group (caption only) or a property with its typed value.
class CMFCPropertyGridProperty : public QTreeWidgetItem {
public:
    enum class Kind { Group, Plain, Bool, Colour, File, Choice, Spin };

    // A group.
    explicit CMFCPropertyGridProperty(const QString& caption);
    // A property named name with value (of the row's VARTYPE).
    CMFCPropertyGridProperty(Kind kind, const QString& name, const Variant& value, const QString& description);

    Kind kind() const { return m_kind; }
    bool isGroup() const { return m_kind == Kind::Group; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    // The value now (what the editor stored) and the value last read or applied.
    const Variant& GetValue() const { return m_value; }
    const Variant& GetOriginalValue() const { return m_original; }
    // Stores a value of the item's type (other types are refused); the text follows.
    bool SetValue(const Variant& value);
    // Parses text (C locale) into the item's type; false when it is no such value.
    bool SetValueText(const QString& text);
    // True when the value differs from the one last read or applied.
    bool IsModified() const;
    // The current value becomes the one applied.
    void Commit();
    QString ValueText() const;

    // Choice lists: the options in order; only these can be chosen.
    QStringList options;
    // Spin range (kept wide enough for the stored value).
    double spinMin = 0, spinMax = 0;
    // File items: what the open dialog starts with.
    QString defaultExtension, filter;
    // A DWORD coordinate: shown and typed as a signed number (the value stays the DWORD).
    bool signedText = false;

    // The text shown for a value of the item's type.
    static QString FormatValue(const Variant& v);
    static bool SameValue(const Variant& a, const Variant& b);

private:
    bool operator<(const QTreeWidgetItem& other) const override;
    void refresh();
    friend class CPropertiesWnd;
    Kind m_kind;
    QString m_name, m_description;
    Variant m_value, m_original, m_read;
    int m_order = 0;
    friend class CMyMFCPropertyGridCtrl;
};

// The grid: a two-column tree (name, value) with the editors of the item kinds.
class CMyMFCPropertyGridCtrl : public QTreeWidget {
public:
    explicit CMyMFCPropertyGridCtrl(CPropertiesWnd* pane, QWidget* parent = nullptr);

    CPropertiesWnd* pane() const { return m_pane; }
    void AddProperty(CMFCPropertyGridProperty* group);
    void RemoveAll();
    void ExpandAll();
    // Alphabetical (true) or by groups.
    void SetAlphabeticMode(bool on);
    bool IsAlphabeticMode() const { return m_alphabetic; }
    // The items of every property (not groups), in grid order.
    std::vector<CMFCPropertyGridProperty*> properties() const;
    CMFCPropertyGridProperty* find(const QString& name) const;
    // The description area below the grid shows the current item's text.
    QLabel* descriptionArea() const { return m_description; }

    // An editor stored a value: the pane is asked for an apply pass (posted).
    void OnPropertyChanged(CMFCPropertyGridProperty* item);
    // Groups and items made so far (their order in categorised mode).
    int nextOrder() { return m_order++; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void postApply();
    CPropertiesWnd* m_pane;
    QLabel* m_description = nullptr;
    bool m_alphabetic = false;
    int m_order = 0;
};

// The editors of the grid's value column.
class PropertyGridDelegate : public QStyledItemDelegate {
public:
    explicit PropertyGridDelegate(CMyMFCPropertyGridCtrl* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CMFCPropertyGridProperty* itemOf(const QModelIndex& index) const;
    CMyMFCPropertyGridCtrl* m_grid;
};

// The pane.
class CPropertiesWnd : public CFramePane {
public:
    explicit CPropertiesWnd(QWidget* parent);
    ~CPropertiesWnd() override;

    // The project whose selection is shown (not owned).
    void Attach(CCommon* common);
    // The data server whose channels and frequency the choice lists offer (not owned; may be null).
    void setDataServer(CDFlux* flux) { m_flux = flux; }
    // The watch pane whose nodes follow an apply (not owned; may be null).
    void setWatchPane(CWatchView* watch) { m_watch = watch; }

    // What the frame supplies.
    struct Hooks {
        // The active page's index in the page table when the active page window exists
        // and its design view is a design view; -1 otherwise.
        std::function<std::int32_t()> activePage;
        // The page record took the grid's values: the page's view of the mode renames the
        // page and sets its colours (the component events 117, 116 and 115).
        std::function<void(std::int32_t page, bool operate)> pageApplied;
        // The open-file dialog of a file item: (initial path, default extension, filter) -> path, empty for Cancel.
        std::function<QString(const QString& initial, const QString& extension, const QString& filter)> chooseFile;
        // The context menu of a row at a screen point (the property binding adds its
        // entries here); row is the index in list().rows, -1 for a group or no item.
        std::function<void(std::int32_t row, const QPoint& screen)> rowContextMenu;
        // An apply moved, renamed or recoloured blocks of the page: its design view draws them again.
        std::function<void(std::int32_t page)> blocksChanged;
    };
    Hooks hooks;

    // The pane's window: WM_KUV_APPLY_PROPERTIES (1274) and WM_KUV_REREAD_PROPERTIES (1280) go here.
    HWND hwnd() const;

    // Rebuilds the grid: the active page's rows (page) or the first selected component's.
    void FillProperties(bool page);
    // Removes every item and row, the shown ProgID and the entry list.
    void Clear();
    // A component is deleted: the pane empties when it shows that component.
    void OnComponentDeleted(std::int32_t index);
    // Message 1274: wParam 0 applies the grid, an alignment command id aligns the selection.
    LRESULT OnApplyProperties(WPARAM command);
    // Message 1280: the rows of the shown component are read again (the grid stays).
    LRESULT OnRereadProperties();
    // Commands 151 (alphabetical/categorised) and 154 (expand all).
    void OnSortProperties();
    void OnExpandAllProperties();

    // The frame's refreshes: the active page's properties, the selection's.
    virtual void ShowPageProperties();
    virtual void UpdateSelection();
    enum class Shown { Nothing, Page, Selection };
    Shown shown() const { return m_shown; }
    int updates() const { return m_updates; }
    // Whether the user's locale is "ru-RU".
    bool russianLocale() const { return m_russian; }

    PropertyList* list() const { return m_list.get(); }
    CMyMFCPropertyGridCtrl& grid() const { return *m_grid; }
    // The rows' items (null when a row has none).
    CMFCPropertyGridProperty* itemOfRow(std::size_t row) const;
    std::int32_t rowOfItem(const CMFCPropertyGridProperty* item) const;
    // The translation section of the shown component's texts ("Kuv.Corr.1" -> "KuvCorr.ocx").
    static QString DictionaryOf(const QString& progId);
    // The options of a "description:a;b;" help text; description gets the text before ':'.
    static QStringList ParseHelpList(const QString& help, QString* description);
    // The five frequencies of a "freqrange" list for the data server's frequency f.
    static QStringList FrequencyOptions(double f);
    // The frequency the list starts from: channel 0's, halved for the spectrum ProgIDs.
    double ListFrequency() const;
    // The data-server groups of device types 16 and 19.
    QStringList DeviceGroups() const;

    LRESULT bodyProc(UINT msg, WPARAM w, LPARAM l);

private:
    struct Body;
    struct Entry {
        ComPtr<Control> control;
        std::int32_t index = -1;
    };
    void MakeGridFont();
    void AddRow(std::size_t row, CMFCPropertyGridProperty* common, CMFCPropertyGridProperty* own, const QString& dictionary,
                bool operateView);
    void AddDwordProperty(std::size_t row, CMFCPropertyGridProperty* group, const QString& description, bool operateView);
    void ApplyPass();
    void AlignPass(UINT command);
    // The rows changed in the grid, written to one component; the items the component did not take.
    std::vector<CMFCPropertyGridProperty*> ApplyToControl(const Entry& entry, bool shown);
    // Changed items that were not applied go back to the value last applied; one line says which and why.
    void TakeBack(const std::vector<CMFCPropertyGridProperty*>& items, const QString& why);
    void CopyItemsToRows();
    bool modeIsOperate(std::int32_t page) const;

    std::vector<Entry> m_entries;
    std::unique_ptr<PropertyList> m_list;
    std::unique_ptr<Body> m_body;
    CMyMFCPropertyGridCtrl* m_grid = nullptr;
    CCommon* m_common = nullptr;
    CDFlux* m_flux = nullptr;
    CWatchView* m_watch = nullptr;
    Shown m_shown = Shown::Nothing;
    int m_updates = 0;
    bool m_russian = false;
};

} // namespace kuv
