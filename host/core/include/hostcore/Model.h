#pragma once
// The records of the host's project model: components with their contacts,
// links, pages and library entries, and the contact (pin) type table.
#include <kuv/control.h>
#include <kuv/guid.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kuv {

// A rectangle as the Windows RECT: right and bottom are outside it.
struct HostRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    HostRect inflated(std::int32_t d) const { return {left - d, top - d, right + d, bottom + d}; }
    HostRect moved(std::int32_t dx, std::int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool operator==(const HostRect&) const = default;
};

// An element of a project file kept exactly as it was read: a component whose
// class could not be created, or a link whose ends are not on the pages. It is
// written back unchanged.
struct PreservedElement {
    std::vector<std::pair<QByteArray, QByteArray>> attributes;   // names and values, UTF-8, in file order
};

// The name and description of a contact. Every contact announced with the same two
// texts (the same contact of every block of a class) shares one kept pair.
class ContactTexts {
public:
    ContactTexts() noexcept = default;
    ContactTexts(const QString& name, const QString& description);
    ContactTexts(const ContactTexts& other) noexcept;
    ContactTexts(ContactTexts&& other) noexcept : m_pair(std::exchange(other.m_pair, nullptr)) {}
    ContactTexts& operator=(const ContactTexts& other) noexcept;
    ContactTexts& operator=(ContactTexts&& other) noexcept;
    ~ContactTexts();
    // Takes these texts (nothing to do when it shares them already).
    void assign(const QString& name, const QString& description);

    const QString& name() const noexcept;
    const QString& description() const noexcept;
    // The pairs kept for all contacts now.
    static std::size_t keptPairs();

private:
    friend class ContactTextTable;
    struct Pair;
    void release() noexcept;
    Pair* m_pair = nullptr;
};

// One contact of a hosted component, as the component announced it (ordered by
// size: a block keeps a few of them).
struct ContactInfo {
    ContactTexts texts;
    QString textValue;
    HostRect marker;                   // page coordinates
    float x = 0;
    float y = 0;                       // 1 minus the announced vertical position
    float floatValue = 0;
    std::int32_t longValue = 0;
    std::uint32_t linkColor = 0;
    std::uint32_t fillColor = 0;
    std::uint32_t currentFill = 0;
    std::int32_t kind = 0;             // 1 left, 2 right, 5 top, 6 bottom
    std::int32_t valueKind = 0;
    std::int32_t type = 0;             // contact (pin) type
    std::int16_t number = 0;           // 1..100
    std::uint16_t reserved = 0;
    bool linked = false;
    bool present = false;
    std::uint8_t flag1 = 0, flag2 = 0;

    const QString& name() const noexcept { return texts.name(); }
    const QString& description() const noexcept { return texts.description(); }
    // The type's letter on the block ("F", "B", ...; empty for none), static text.
    QString letter() const;
};

constexpr int kMaxContacts = 100;

// One hosted control. The index of a record never changes while the project is
// open; a deleted component leaves an empty record.
struct ComponentInfo {
    ComPtr<Control> control;           // null for an empty record or one that was not created
    ComPtr<Control> twin;              // the same component's control in the other view
    HWND view = 0;                     // the page view that hosts the control
    HostRect stored;                   // as read from the project
    HostRect main;                     // saved as Left/Top/Width/height
    HostRect block;                    // the block in the design drawing
    HostRect drag;
    Guid guid;                         // instance GUID, shared by both twins
    std::int32_t wnd = 0;              // window identifier: the control's window handle (uniqueIdent)
    QString progId;
    std::array<std::int32_t, 6> dragOffsets{};
    QString caption;
    std::int32_t sortIndex = 0;
    std::int32_t loadOrder = 20;
    std::uint32_t backColor = 0;       // page colour last sent; a group's frame colour
    bool selected = false;
    bool isDebug = false;
    bool isOperatorView = false;
    bool notOperator = true;
    bool wideBlock = false;
    std::shared_ptr<const PreservedElement> preserved;   // a component kept from the file without a control

    // Contact N (1..100) is element N-1; contacts never announced read as empty.
    std::vector<ContactInfo> contacts;
    const ContactInfo* contact(std::int32_t number) const;
    ContactInfo* contactSlot(std::int32_t number);   // grows the list; null outside 1..100

    bool isGroupBox() const { return progId == QLatin1String("GroupBox"); }
    bool HasGuid(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) const;
    // Stores one announced contact and (unless bulk) resizes the block.
    void SetContact(std::int32_t number, const QString& name, const QString& description, float x, float y,
                    std::int32_t kind, std::int32_t type, std::int32_t valueKind, bool flag1, bool flag2, bool bulk);
    void UpdateBlockSize();
};

// One link between two contacts.
struct LinkInfo {
    bool drawing = false;
    bool selected = false;
    bool isVertical = false;
    bool sameView = true;
    bool isCurve = true;
    std::int32_t firstContNum = 0;
    std::int32_t secondContNum = 0;    // -1 when the link was refused
    std::int32_t firstKind = 0, secondKind = 0;
    std::int32_t firstIndex = 0, secondIndex = 0;
    std::uint32_t linkColor = 0xFF8000;
    float startX = 0, startY = 0, endX = 0, endY = 0;
    std::int32_t firstWnd = 0, secondWnd = 0;    // both 0: an empty slot
    Guid firstGuid, secondGuid;
    std::shared_ptr<const PreservedElement> preserved;   // a link kept from the file without live ends

    bool isLive() const { return firstWnd != 0 && secondWnd != 0; }
};

// One page: a page window with a design and an operate view.
struct PageInfo {
    HWND frame = 0;
    HWND design = 0;
    HWND operate = 0;
    QString mode = QStringLiteral("design");      // the view shown: "design" or "operate"
    HostRect rect;                     // the view window inside the page window (Left/Top/Right/Bottom)
    HostRect rect2, rect3;
    QString name;
    std::uint32_t backColor = 0xEFEFEF;
    std::uint32_t foreColor = 0xC0C0C0;            // the grid colour
    bool startVisibility = false;
    bool coordinateGrid = true;

    HWND activeView() const { return mode == QLatin1String("operate") ? operate : design; }
    // The operator view is the one shown (what the switch and its check follow).
    bool showsOperate() const { return IsWindow(operate) && (GetWindowLong(operate, GWL_STYLE) & WS_VISIBLE); }
};

// One entry of the component library.
struct LibraryComponentInfo {
    bool inOperate = false;
    bool inDesign = false;
    std::int32_t page = 0;
    std::int32_t icon = 0;
    QString name;
    QString progId;                    // "ROOT" for a page entry
    QString help;
    std::int32_t reserved = 0;
    CLSID clsid;                       // the class to create (the pending entry)
    // Entries of the library list (components actually added to the library pane):
    std::int32_t index = -1;           // position in the library list
    QString groupName;
    QImage iconImage;                  // 32 x 32
    quintptr treeItem = 0;             // the item of the library pane's complete tree
};

// ---- contact types ---------------------------------------------------------------------

QString PinTypeName(std::int32_t type);
std::uint32_t PinTypeLinkColor(std::int32_t type);
std::uint32_t PinTypeWatchColor(std::int32_t type);
// Whether a contact of type a may be joined to one of type b (callers ask both ways).
bool LinkTypeCompatible(std::int32_t a, std::int32_t b);
// The value text of a contact for the watch pane.
QString FormatContactValue(const ContactInfo& contact);

// The control exists and its window is alive.
bool IsLiveWindow(const Control* control);

} // namespace kuv
