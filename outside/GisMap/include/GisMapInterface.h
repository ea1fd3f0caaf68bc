#pragma once
// The GIS map control "KuvGis.Map.1" and its objects as their hosts see them:
// classes, dispatch ids with their types, events. The host creates the map as a
// child control and the objects (layers, images, line patterns, shapes,
// extents) by their ProgIDs with CoCreateInstance; labels objects and styles
// come from the layers (and from the map's drawing layers). Everything is
// called by dispatch id. Coordinates are map units (the map does not project).
// Colours are OLE colours 0x00BBGGRR; opacities run 0..255.
#include <kuv/types.h>

namespace kuv::gis {

inline constexpr char16_t GIS_MAP_PROGID[] = u"KuvGis.Map.1";
inline constexpr char16_t GIS_MAP_CLSID[] = u"{83D11788-B0F7-4E96-A154-617CDCF43DA9}";
inline constexpr char16_t GIS_SHAPEFILE_PROGID[] = u"KuvGis.Shapefile.1";
inline constexpr char16_t GIS_SHAPEFILE_CLSID[] = u"{05EACEEA-32C0-40DF-AE0B-0A0A961173DE}";
inline constexpr char16_t GIS_IMAGE_PROGID[] = u"KuvGis.Image.1";
inline constexpr char16_t GIS_IMAGE_CLSID[] = u"{FA15D59B-1AEF-445F-B47A-074054CB45BC}";
inline constexpr char16_t GIS_LINEPATTERN_PROGID[] = u"KuvGis.LinePattern.1";
inline constexpr char16_t GIS_LINEPATTERN_CLSID[] = u"{48DEE685-9002-4691-BB68-BFFD3753ECCD}";
inline constexpr char16_t GIS_SHAPE_PROGID[] = u"KuvGis.Shape.1";
inline constexpr char16_t GIS_SHAPE_CLSID[] = u"{FFD1B6A7-3A90-4B13-B6E4-55776EEA7DAA}";
inline constexpr char16_t GIS_EXTENTS_PROGID[] = u"KuvGis.Extents.1";
inline constexpr char16_t GIS_EXTENTS_CLSID[] = u"{4D940044-2589-4AA2-A896-EA854FDF14F4}";

// Bounds the map keeps against what hosts and files bring.
inline constexpr int GIS_MAX_LAYERS = 256;
inline constexpr int GIS_MAX_SHAPES = 1000000;     // per layer
inline constexpr int GIS_MAX_POINTS = 1000000;     // per shape
inline constexpr int GIS_MAX_LABELS = 1000000;     // per labels object
inline constexpr int GIS_MAX_CATEGORIES = 4096;    // per layer or labels object

// Shape types (as in shape files).
enum : std::int32_t { GIS_SHP_NULL = 0, GIS_SHP_POINT = 1, GIS_SHP_POLYLINE = 3, GIS_SHP_POLYGON = 5 };

// Cursor modes (map property 3).
enum : std::int32_t { GIS_CM_ZOOMIN = 0, GIS_CM_ZOOMOUT = 1, GIS_CM_PAN = 2, GIS_CM_SELECT = 3, GIS_CM_NONE = 4 };

// Point symbols (style property GIS_STYLE_POINTTYPE).
enum : std::int32_t { GIS_PT_SQUARE = 0, GIS_PT_CIRCLE = 1, GIS_PT_DIAMOND = 2, GIS_PT_STAR = 3, GIS_PT_PICTURE = 4 };

// Line styles of a pattern line: 0 solid, 1 dashed, 2 dotted.
enum : std::int32_t { GIS_LS_SOLID = 0, GIS_LS_DASH = 1, GIS_LS_DOT = 2 };

// Label placement (labels method GIS_LABELS_GENERATE): 0 centre of the shape's
// bounds, 6 middle of the longest segment along it (lines); others as 0.
enum : std::int32_t { GIS_LP_CENTER = 0, GIS_LP_LONGEST_SEGMENT = 6 };

// Image save types (image method GIS_IMAGE_SAVE).
enum : std::int32_t { GIS_IMG_BMP = 0, GIS_IMG_JPEG = 1, GIS_IMG_PNG = 2 };

// Mouse buttons in event GIS_EV_MOUSEDOWN: 1 left, 2 right, 4 middle.

// ---- the map control --------------------------------------------------------
enum : DISPID {
    GIS_MAP_BACKCOLOR = 1,          // unsigned long (OLE colour)
    GIS_MAP_CURSORMODE = 3,         // long: GIS_CM_*
    GIS_MAP_SENDMOUSEDOWN = 7,      // bool: event 2 is fired (false: not)
    GIS_MAP_SMOOTHDRAWING = 14,     // bool: anti-aliased drawing
    GIS_MAP_EXTENTS = 17,           // IDispatch extents object: get gives a new copy; put sets the view
    GIS_MAP_REDRAW = 21,            // method ()
    GIS_MAP_ADDLAYER = 22,          // method (IDispatch shapefile or image, bool visible) -> long handle (-1 refused)
    GIS_MAP_REMOVELAYER = 23,       // method (long handle)
    GIS_MAP_REMOVEALLLAYERS = 24,   // method ()
    GIS_MAP_NUMLAYERS = 25,         // long, read
    GIS_MAP_LAYERVISIBLE = 26,      // bool, indexed by layer handle
    GIS_MAP_ZOOMTOMAXEXTENTS = 30,  // method (): the union of the layers' extents
    GIS_MAP_PROJTOPIXEL = 36,       // method (double x, double y, double* px, double* py)
    GIS_MAP_PIXELTOPROJ = 37,       // method (double px, double py, double* x, double* y)
    GIS_MAP_SNAPSHOT = 40,          // method (IDispatch extents) -> IDispatch image at the window's pixel size
    GIS_MAP_NEWDRAWING = 49,        // method (long projection: 1 map units) -> long drawing handle
    GIS_MAP_CLEARDRAWING = 121,     // method (long drawing handle)
    GIS_MAP_SENDEXTENTS = 151,      // bool: event 7 is fired (false: not)
    GIS_MAP_ZOOMFACTOR = 152,       // double: one wheel step scales the view by it (1.0: the wheel does not zoom)
    GIS_MAP_CURRENTSCALE = 156,     // double, read: scale denominator at 96 dpi, map units taken as metres
    GIS_MAP_DRAWINGLABELS = 157,    // IDispatch, read, indexed by drawing handle: that layer's labels object
    GIS_MAP_LAYERHANDLEOF = 158,    // method (IDispatch layer) -> long handle (-1 not on the map)
};

enum : DISPID {
    GIS_EV_MOUSEDOWN = 2,           // (short button, short shift, long x, long y): client pixels
    GIS_EV_EXTENTSCHANGED = 7,      // ()
};

// ---- shape layer "KuvGis.Shapefile.1" ------------------------------------------
enum : DISPID {
    GIS_SF_OPEN = 1,                // method (text path: .shp, Windows or POSIX text) -> bool
    GIS_SF_CREATENEW = 2,           // method (long shape type) -> bool: an empty layer in memory
    GIS_SF_CLOSE = 3,               // method ()
    GIS_SF_SHAPETYPE = 4,           // long, read
    GIS_SF_NUMSHAPES = 5,           // long, read
    GIS_SF_ADDSHAPE = 6,            // method (IDispatch shape) -> long index of the new shape (-1 refused)
    GIS_SF_DELETESHAPE = 7,         // method (long index) -> bool: later shapes move down by one
    GIS_SF_CLEAR = 8,               // method (): removes every shape
    GIS_SF_SHAPECATEGORY = 9,       // long, indexed by shape: category index (-1 the layer's style)
    GIS_SF_SETSHAPECATEGORYNAME = 10, // method (long shape, text category name) -> bool (unknown name: false, unchanged)
    GIS_SF_NUMCATEGORIES = 11,      // long, read
    GIS_SF_ADDCATEGORY = 12,        // method (text name) -> long index (-1 refused)
    GIS_SF_CATEGORYNAME = 13,       // text, indexed by category
    GIS_SF_CATEGORYSTYLE = 14,      // IDispatch style, read, indexed by category
    GIS_SF_CATEGORYINDEX = 15,      // method (text name) -> long: first category of that name (-1 none)
    GIS_SF_CLEARCATEGORIES = 16,    // method (): shapes go back to the layer's style
    GIS_SF_STYLE = 17,              // IDispatch style, read: the layer's own style
    GIS_SF_LABELS = 18,             // IDispatch labels, read
    GIS_SF_VISIBILITYEXPRESSION = 19, // text: shapes drawn only where it holds (empty: all)
    GIS_SF_SELECTABLE = 20,         // bool: the select cursor mode picks its shapes
    GIS_SF_FIELDVALUE = 21,         // text, read, indexed (long shape, text field): attribute as text
    GIS_SF_NUMFIELDS = 22,          // long, read
    GIS_SF_EXTENTS = 23,            // IDispatch extents, read (new copy)
    GIS_SF_FILENAME = 24,           // text, read
    GIS_SF_LASTERROR = 25,          // text, read: why the last open or edit failed
    GIS_SF_SHAPE = 26,              // IDispatch shape, read, indexed: a copy of that shape
    GIS_SF_SELECTED = 27,           // bool, indexed by shape
};

// Expressions (GIS_SF_VISIBILITYEXPRESSION, GIS_LB_VISIBILITYEXPRESSION): terms
// [FIELD] = "text" (also <>, and numbers without quotes) joined by "and", "or",
// "not" and brackets; field names and words case-insensitive, texts exact.
// An expression that does not parse shows nothing and sets GIS_SF_LASTERROR.

// ---- drawing style (a layer's or a category's) ---------------------------------
enum : DISPID {
    GIS_STYLE_FILLCOLOR = 1,        // unsigned long
    GIS_STYLE_FILLOPACITY = 2,      // long 0..255
    GIS_STYLE_FILLVISIBLE = 3,      // bool
    GIS_STYLE_LINECOLOR = 4,        // unsigned long: outlines and lines
    GIS_STYLE_LINEWIDTH = 5,        // float, pixels
    GIS_STYLE_LINEOPACITY = 6,      // long 0..255
    GIS_STYLE_LINEVISIBLE = 7,      // bool
    GIS_STYLE_POINTTYPE = 8,        // long GIS_PT_*
    GIS_STYLE_POINTSIZE = 9,        // float, pixels
    GIS_STYLE_PICTURE = 10,         // IDispatch image (GIS_PT_PICTURE draws it centred on the point)
    GIS_STYLE_LINEPATTERN = 11,     // IDispatch line pattern
    GIS_STYLE_USELINEPATTERN = 12,  // bool
    GIS_STYLE_VISIBLE = 13,         // bool
};

// ---- labels (of a layer or a drawing layer) -----------------------------------------
enum : DISPID {
    GIS_LB_GENERATE = 1,            // method (text expression, long placement, bool ignore empty) -> long count
    GIS_LB_COUNT = 2,               // long, read
    GIS_LB_ADDLABEL = 3,            // method (text, double x, double y, double rotation, long category) -> long index (-1 refused)
    GIS_LB_TEXT = 4,                // text, indexed
    GIS_LB_CATEGORY = 5,            // long, indexed (-1: the labels' own settings)
    GIS_LB_REMOVELABEL = 6,         // method (long index) -> bool: later labels move down by one
    GIS_LB_CLEAR = 7,               // method ()
    GIS_LB_NUMCATEGORIES = 8,       // long, read
    GIS_LB_ADDCATEGORY = 9,         // method (text name) -> long index (-1 refused)
    GIS_LB_CATEGORYNAME = 10,       // text, indexed
    GIS_LB_CATEGORYFONTCOLOR = 11,  // unsigned long, indexed
    GIS_LB_CATEGORYFRAMEVISIBLE = 12, // bool, indexed
    GIS_LB_CLEARCATEGORIES = 13,    // method (): labels go back to the labels' own settings
    GIS_LB_VISIBILITYEXPRESSION = 14, // text: generated labels shown only where it holds (empty: all)
    GIS_LB_FONTCOLOR = 15,          // unsigned long
    GIS_LB_FONTSIZE = 16,           // long, points
    GIS_LB_FRAMEVISIBLE = 17,       // bool: a filled frame behind the text
    GIS_LB_FRAMECOLOR = 18,         // unsigned long
    GIS_LB_HALOVISIBLE = 19,        // bool: an outline around the letters
    GIS_LB_HALOCOLOR = 20,          // unsigned long
    GIS_LB_HALOSIZE = 21,           // long, pixels
    GIS_LB_OFFSETX = 22,            // double, pixels to the right
    GIS_LB_OFFSETY = 23,            // double, pixels down
    GIS_LB_VISIBLE = 24,            // bool
    GIS_LB_X = 25,                  // double, read, indexed
    GIS_LB_Y = 26,                  // double, read, indexed
    GIS_LB_CATEGORYHALOVISIBLE = 27, // bool, indexed
};

// ---- image "KuvGis.Image.1" ------------------------------------------------------
// Placed by its world file ("<name>.pgw", ".pngw", ".wld" or ".jgw" beside it)
// or, without one, one map unit per pixel with the lower-left corner at (0, 0).
enum : DISPID {
    GIS_IMAGE_OPEN = 1,             // method (text path) -> bool
    GIS_IMAGE_SAVE = 2,             // method (text path, bool write world file, long type GIS_IMG_*) -> bool
    GIS_IMAGE_WIDTH = 3,            // long, read: pixels
    GIS_IMAGE_HEIGHT = 4,           // long, read
    GIS_IMAGE_XLLCENTER = 5,        // double: map x of the lower-left pixel's centre
    GIS_IMAGE_YLLCENTER = 6,        // double
    GIS_IMAGE_DX = 7,               // double: map units per pixel
    GIS_IMAGE_DY = 8,               // double
    GIS_IMAGE_FILENAME = 9,         // text, read
    GIS_IMAGE_LASTERROR = 10,       // text, read
    GIS_IMAGE_OPACITY = 11,         // long 0..255
};

// ---- line pattern "KuvGis.LinePattern.1" -----------------------------------------
// Lines drawn one over the other in the order added.
enum : DISPID {
    GIS_LP_ADDLINE = 1,             // method (unsigned long colour, float width, long style GIS_LS_*)
    GIS_LP_COUNT = 2,               // long, read
    GIS_LP_CLEAR = 3,               // method ()
};

// ---- shape "KuvGis.Shape.1" -------------------------------------------------------
enum : DISPID {
    GIS_SHAPE_CREATE = 1,           // method (long shape type) -> bool: empties it
    GIS_SHAPE_ADDPOINT = 2,         // method (double x, double y) -> long index (-1 refused)
    GIS_SHAPE_INSERTPART = 3,       // method (long first point, long part index) -> bool
    GIS_SHAPE_NUMPOINTS = 4,        // long, read
    GIS_SHAPE_NUMPARTS = 5,         // long, read
    GIS_SHAPE_SHAPETYPE = 6,        // long, read
    GIS_SHAPE_X = 7,                // double, read, indexed by point
    GIS_SHAPE_Y = 8,                // double, read, indexed by point
    GIS_SHAPE_PART = 9,             // long, read, indexed: first point of the part
    GIS_SHAPE_ADDPOINTS = 10,       // method (double array xs, double array ys) -> long points added (-1 refused)
};

// ---- extents "KuvGis.Extents.1" ---------------------------------------------------
enum : DISPID {
    GIS_EXT_SETBOUNDS = 1,          // method (double xmin, ymin, zmin, xmax, ymax, zmax): sorted on the way in
    GIS_EXT_XMIN = 2,               // double, read
    GIS_EXT_YMIN = 3,
    GIS_EXT_XMAX = 4,
    GIS_EXT_YMAX = 5,
    GIS_EXT_ZMIN = 6,
    GIS_EXT_ZMAX = 7,
};

} // namespace kuv::gis
