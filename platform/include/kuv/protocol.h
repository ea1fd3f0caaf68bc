#pragma once
// The protocol between the main program and the components: window message
// numbers, the base's dispatch ids and events, contact types, value type codes
// and the value record that travels between modules.
#include <kuv/messages.h>

#include <QString>

namespace kuv {

// ---- window messages (absolute numbers) ----------------------------------------------
enum : UINT {
    WM_KUV_LINK_CLOSED = 1229,
    WM_KUV_GET_CONTACTS = 1235,
    WM_KUV_HIGHLIGHT = 1238,
    WM_KUV_RUN_MODE = 1239,
    WM_KUV_VALUE_EVENTS = 1241,
    WM_KUV_OPEN_PROJECT = 1242,
    WM_KUV_SHOW_SETTINGS = 1250,
    WM_KUV_REMOVE_LINK = 1251,
    WM_KUV_CAPTION_CHANGED = 1252,
    WM_KUV_CHANNEL_ADDED = 1266,
    WM_KUV_CHANNEL_REMOVED = 1267,
    WM_KUV_LINK_PARTNER_CHOSEN = 1271,
    WM_KUV_TIMER_FIRED = 1272,
    WM_KUV_THREAD_TICK = 1272,          // private to each module that posts it from its own thread
    WM_KUV_PAGE_TITLE = 1273,
    WM_KUV_APPLY_PROPERTIES = 1274,
    WM_KUV_SELECTION_CHANGED = 1275,
    WM_KUV_SET_COLOR = 1276,
    WM_KUV_REREAD_PROPERTIES = 1280,
    WM_KUV_CLOSE_BY_AUTOMATION = 1281,
    WM_KUV_TOGGLE_WIDTH = 1283,
    WM_KUV_OPC_DA_VALUE = 1284,
    WM_KUV_DEVICE_ADDED = 1286,
    WM_KUV_DEVICE_REMOVED = 1287,
    WM_KUV_INITIALIZE = 1289,
    WM_KUV_CONFIG_CHANGED = 1292,
    WM_KUV_SERVICE_MODE = 1293,
    WM_KUV_REFRESH_PROJECT_TREE = 1294,
    WM_KUV_OPC_UA_VALUE = 1297,
    WM_KUV_USER_LOGGED_IN = 1324,
    WM_KUV_UNIT_RESULT = 1525,          // a unit-client result handed to the instance it belongs to
    WM_KUV_POLL_TICK = 2024,            // from a module's poll thread; wParam: the window it is meant for
};

// ---- dispatch ids of the component base -------------------------------------------------
enum : DISPID {
    DISPID_KUV_COMPWIDTH = 206, DISPID_KUV_COMPHEIGHT = 207, DISPID_KUV_LEFTX = 208, DISPID_KUV_LEFTY = 209,
    DISPID_KUV_CAPTION = 210, DISPID_KUV_UNIQUEIDENT = 211, DISPID_KUV_SECONDIDENT = 212,
    DISPID_KUV_HASLEFTOFFSET = 213, DISPID_KUV_COMPATIBLEDC = 215, DISPID_KUV_DRAWINBUFFER = 216,
    DISPID_KUV_SAVEDHWND = 219, DISPID_KUV_LABELHWND = 221, DISPID_KUV_HASRIGHTOFFSET = 222,
    DISPID_KUV_IDENTMODIFY = 223, DISPID_KUV_TOOLTIP = 224, DISPID_KUV_GETMETHODSDISP = 225,
    DISPID_KUV_ISSOURCE = 226, DISPID_KUV_REFRESHDATA = 227, DISPID_KUV_CONNECTIONINFO = 228,
    DISPID_KUV_CONTACTCAPTION = 229, DISPID_KUV_VISIBLEATRUNTIME = 230, DISPID_KUV_HELPSTRING = 231,
    DISPID_KUV_QUEUE = 232, DISPID_KUV_MEDISPATCH = 233, DISPID_KUV_REFRESHDATAARRAY1 = 235,
    DISPID_KUV_WIDTH = 236, DISPID_KUV_HEIGHT = 237, DISPID_KUV_LEFT = 238, DISPID_KUV_TOP = 239,
    DISPID_KUV_FILLCHANNELS = 240, DISPID_KUV_REMOVEALLCHANNELS = 241, DISPID_KUV_APPLYCHANNELS = 242,
    DISPID_KUV_REFRESHDATA2 = 244, DISPID_KUV_FILLDEVICES = 245, DISPID_KUV_ONCHANGEGENPARAM = 246,
    DISPID_KUV_REFRESHDATA3 = 247, DISPID_KUV_CONFIGURATION = 248, DISPID_KUV_REFRESHDATA4 = 249,
    DISPID_KUV_POSTRUNFROMSCADA = 250, DISPID_KUV_GETUNCERTAINDATA = 251, DISPID_KUV_QUEONRUN = 252,
    DISPID_KUV_REFRESHDATA5 = 253, DISPID_KUV_RESETMEMORYLEAK = 254, DISPID_KUV_GETMEMORYLEAK = 255,
    DISPID_KUV_REFRESHDATAU = 256, DISPID_KUV_GETALLOCHEAPBL = 257, DISPID_KUV_GETALLOCHEAPSZ = 258,
};

// ---- events to the host ------------------------------------------------------------------
enum : DISPID {
    EVENT_KUV_CREATE_CONNECTOR = 101, EVENT_KUV_PLACE_CONNECTOR = 102, EVENT_KUV_DEFINE_VIEW = 103,
    EVENT_KUV_MOUSE_NEAR_CONTACT = 105, EVENT_KUV_CONNECTOR_LINK = 107, EVENT_KUV_GEOMETRY_CHANGED = 108,
    EVENT_KUV_GET_DISPATCH = 109, EVENT_KUV_TOOLTIP_CHANGED = 110, EVENT_KUV_REQUEST_TYPE = 111,
    EVENT_KUV_MESSAGE_FROM_COMPONENT = 112, EVENT_KUV_REQUEST_CHANNELS = 118, EVENT_KUV_CONNECT_TO_SERVER = 119,
    EVENT_KUV_GET_MAX_QUAN_DAC = 120, EVENT_KUV_SERVER_CURRENT_TIME = 121, EVENT_KUV_SERVER_GET_DATA = 122,
    EVENT_KUV_SERVER_NUM_FILE_USED = 123, EVENT_KUV_SET_PROPERTY_BOOL = 125, EVENT_KUV_SET_PROPERTY_LONG = 126,
    EVENT_KUV_SET_PROPERTY_FLOAT = 127, EVENT_KUV_SET_PROPERTY_BSTR = 128, EVENT_KUV_OPC_DA_WRITE = 130,
    EVENT_KUV_REGISTRATION = 139, EVENT_KUV_ALLOC_SHARED_BUFFER = 140, EVENT_KUV_GET_PROPERTY_BOOL = 141,
    EVENT_KUV_GET_PROPERTY_LONG = 142, EVENT_KUV_GET_PROPERTY_FLOAT = 143, EVENT_KUV_GET_PROPERTY_BSTR = 144,
    EVENT_KUV_GET_PROJECT_NAME = 145, EVENT_KUV_GET_GUID = 146, EVENT_KUV_GET_COMPONENT_IDENTITY = 147,
    EVENT_KUV_ALLOC_STRING_BUFFER = 148, EVENT_KUV_CONTACT_PIN_INFORMATION = 149,
    EVENT_KUV_REFRESH_STANDARD_SIZE = 150, EVENT_KUV_INVOKE_COMPONENT = 151, EVENT_KUV_SHOW_CONSOLE = 152,
    EVENT_KUV_HIDE_CONSOLE = 153, EVENT_KUV_PRINT_CONSOLE = 154, EVENT_KUV_GO_TO_PAGE = 157,
    EVENT_KUV_ALLOC_QWORD_BUFFER = 158, EVENT_KUV_GET_SCROLL_POSITION = 159,
    EVENT_KUV_CONTACT_VALUE_FLOAT = 161, EVENT_KUV_CONTACT_VALUE_LONG = 162,
    EVENT_KUV_CONTACT_VALUE_STRING = 163, EVENT_KUV_CONTACT_VALUE_ARRAY = 164,
};

// Control ids of hosted components: 34000 + index in the host's component table. Every index
// a table can hold has one; the last leaves room for the event entries that reach one id further.
constexpr std::int32_t KUV_FIRST_COMPONENT_ID = 34000;
constexpr std::int32_t KUV_LAST_COMPONENT_ID = 0x7FFFFFFE;

// ---- contacts --------------------------------------------------------------------------------
enum ContactKind : std::int32_t { CONTACT_INPUT = 1, CONTACT_OUTPUT = 2, CONTACT_TOP = 5, CONTACT_MANAGER = 6 };

// Contact (pin) types; odd numbers are outputs, even numbers inputs.
enum ContactType : std::int32_t {
    OUT_SIGNAL = 1, IN_SIGNAL = 2, OUT_BOOL = 3, IN_BOOL = 4, OUT_POLYSIGNAL = 5, IN_POLYSIGNAL = 6,
    OUT_CONTROLS = 7, IN_CONTROLS = 8, OUT_POWER = 9, IN_POWER = 10, OUT_ALL = 11, IN_ALL = 12,
    OUT_STRING = 13, IN_STRING = 14, OUT_PARRAY = 17, IN_PARRAY = 18, OUT_MANAGE = 19, IN_MANAGE = 20,
    OUT_PARRAY_STRING = 21, IN_PARRAY_STRING = 22, OUT_EXCEL_INTERFACE = 23, IN_EXCEL_INTERFACE = 24,
    OUT_DOUBLE = 25, IN_DOUBLE = 26,
};

// Kinds of value a contact carries (what the base can send again on request).
enum ValueKind : std::int32_t { VALUE_LONG = 0, VALUE_FLOAT = 1, VALUE_MANAGER = 3, VALUE_TEXT = 4 };

// Type codes of RefreshData (parametrType) and RefreshData5.
enum ValueType : std::int32_t {
    VT_KUV_LONG = 0, VT_KUV_FLOAT = 1, VT_KUV_TEXT = 4, VT_KUV_TEXT2 = 5, VT_KUV_FLOAT_BAD = 7,
    VT_KUV_FLOAT_UNCERTAIN = 8, VT_KUV_DOUBLE = 14, VT_KUV_DOUBLE_BAD = 15, VT_KUV_DOUBLE_UNCERTAIN = 16,
};

// Array kinds of RefreshData2; every array carries at most KUV_MAX_ARRAY elements.
enum ArrayKind : std::int32_t { ARRAY_FLOAT = 101, ARRAY_STRING = 104 };
constexpr std::int32_t KUV_MAX_ARRAY = 500000;

// ---- the value record of RefreshDataU ---------------------------------------------------------
// Passed by address between modules of one process (never stored or sent
// elsewhere). The payload is pointer-sized: for type 4 the address of a QString
// (the one string object of every module), for type 26 the address of a
// structure or an interface, for type 24 the address of the elements.
enum RecordType : std::uint32_t {
    RECORD_EMPTY = 0xFFFFFFFFu, RECORD_LONG = 0, RECORD_FLOAT = 1, RECORD_TEXT = 4, RECORD_DOUBLE = 14,
    RECORD_STAMPED_LONG = 17, RECORD_STAMPED_VALUE = 18, RECORD_STAMPED_DOUBLE = 19, RECORD_STAMPED_LIST = 24,
    RECORD_POINTER = 26, RECORD_INT64 = 29,
};

struct ValueRecord {
    std::uint32_t type = RECORD_EMPTY;
    std::uint32_t second = 0;          // type-dependent (the element count of a list)
    double stamp = -1.0;               // time stamp, -1 when none
    union {
        const void* pointer;
        std::int64_t i64;
        double f64;
        float f32;
        std::int32_t i32;
        std::uint64_t raw = 0;
    } payload;
    std::int32_t extra = 0;            // a further word some senders use
    std::uint32_t reserved = 0;

    static ValueRecord text(const QString* s) {
        ValueRecord r;
        r.type = RECORD_TEXT;
        r.payload.pointer = s;
        return r;
    }
    // The text of a type-4 record; null otherwise.
    const QString* textPointer() const {
        return type == RECORD_TEXT ? static_cast<const QString*>(payload.pointer) : nullptr;
    }
};
static_assert(sizeof(ValueRecord) == 32, "one layout for every module");

} // namespace kuv
