// 3D-Моделирование: a .3DS model in an OpenGL window (compatibility profile,
// fixed function) coloured by the values of its sensors, turned by an
// arcball, zoomed with Ctrl and the wheel, its model, lights and sensors moved
// with the keys; a pulse saves the picture as a BMP file. The design view shows
// only a status placeholder.
//
// Threads: the loader reads the model into its own objects and hands them over
// when its message arrives; the colouring thread makes its spot and colour
// passes under the scene lock that the window thread also takes to draw and to
// change the tables or positions; the zoom worker only posts. Each is stopped
// (flag, sleeper) and joined before the model or the control goes.
#include <ComponentModule.h>
#include <MakeAbsolutePath.h>
#include <Model3ds.h>
#include <OffscreenGL.h>
#include <ModelScene.h>
#include <ModelView.h>

#include <kuv/commctrl.h>
#include <kuv/commdlg.h>
#include <kuv/eventlog.h>
#include <kuv/oletime.h>
#include <kuv/paths.h>
#include <kuv/systemclock.h>
#include <kuv/widgethost.h>
#include <kuv/window.h>

#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace kuv {

// Private message numbers, all above WM_USER (1024). WM_KUV_GL_MODEL_LOADED carries the load
// generation in WPARAM, so that OnModelLoaded can tell a late message from the current one; the
// other messages carry nothing.
enum : UINT {
    WM_KUV_GL_ZOOM_STEP = 1028, WM_KUV_GL_ZOOM_DONE = 1029, WM_KUV_GL_REDRAW = 1030, WM_KUV_GL_MODEL_LOADED = 1031,
    WM_KUV_GL_LOAD_MODEL = 1032, WM_KUV_GL_INVALIDATE = 1033,
};

// Declared ahead because the widget keeps a pointer to the control; paintGL is defined after the
// control class, where its members are known.
class CKuvGLModelViewCtrl;

// The OpenGL face: draws through the control into an offscreen framebuffer
// shown as an image (the page's window stays a raster surface) and hands its
// input to the control's window as window messages.
class ModelGLWidget final : public OffscreenGLWidget {
public:
    // The fixed-function calls in PaintGL (glBegin, glLightfv, matrix stack) exist only in a
    // compatibility context, hence the 2.1 profile request. Strong focus lets the widget receive
    // keys. With tracking off, Qt sends moves only while a button is held.
    ModelGLWidget(QWidget* parent, HWND owner, CKuvGLModelViewCtrl* ctrl) : OffscreenGLWidget(parent), m_owner(owner), m_ctrl(ctrl) {
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setVersion(2, 1);
        f.setDepthBufferSize(24);
        f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        setFormat(f);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
    }
    // Cuts the link to the control. OnClose calls it before releasing GL, so that a paint arriving
    // during teardown draws nothing.
    void detach() { m_ctrl = nullptr; }

protected:
    void paintGL() override;
    // Takes the focus first, so that the digit, letter and arrow keys that follow a click reach
    // this widget.
    void mousePressEvent(QMouseEvent* e) override {
        setFocus();
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONDOWN, MK_LBUTTON, e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        send(WM_MOUSEMOVE, (e->buttons() & Qt::LeftButton) ? WPARAM(MK_LBUTTON) : WPARAM(0), e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONUP, 0, e->position().toPoint());
    }
    void wheelEvent(QWheelEvent* e) override {
        WPARAM keys = 0;
        if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
        if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
        const int delta = e->angleDelta().y();
        // The delta goes into the high word as in Windows. The cast through uint16_t keeps the
        // sign bits from spilling over the word: -120 becomes 0xFF88 and the word 0xFF880000 plus
        // the key flags. OnMouseWheel does not use the position, so LPARAM is 0.
        SendMessage(m_owner, WM_MOUSEWHEEL, WPARAM(keys | (WPARAM(std::uint16_t(std::int16_t(delta))) << 16)), 0);
    }
    void keyPressEvent(QKeyEvent* e) override { SendMessage(m_owner, WM_KEYDOWN, virtualKeyFromKeyEvent(*e), 0); }
    // Qt reports a held key as repeated release and press pairs. Those releases are dropped
    // because the control moves objects and reads digits on key up; a held arrow therefore gives
    // one step, not a stream.
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat()) SendMessage(m_owner, WM_KEYUP, virtualKeyFromKeyEvent(*e), 0);
    }

private:
    // Packs the point into two 16-bit halves. The receivers unpack it with GET_X_LPARAM and
    // GET_Y_LPARAM, which are signed, so a drag past the left or top edge keeps its negative
    // coordinates.
    void send(UINT msg, WPARAM w, QPoint p) { SendMessage(m_owner, msg, w, MAKELPARAM(p.x(), p.y())); }
    HWND m_owner;
    CKuvGLModelViewCtrl* m_ctrl;
};

// The control owns the scene, the view state and three worker threads. Widget handles, selection,
// the arcball and the zoom depth belong to the window thread; workers reach that thread by
// PostMessage and share scene data through the two mutexes and the atomics.
class CKuvGLModelViewCtrl final : public CKuvBasicOle {
    KUV_DECLARE_DISPATCH()
public:
    static constexpr int kGLId = 1001;
    // OpenGL guarantees at least eight lights, GL_LIGHT0 to GL_LIGHT7, so SetupLight may use
    // indices 0 to 7 without asking the driver.
    static constexpr int kMaxLights = 8;

    // Covers a control destroyed without OnClose: destroying a std::thread that is still joinable
    // would end the process.
    ~CKuvGLModelViewCtrl() override { StopThreads(); }

    int OnCreateComponent() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;
    void DrawInBuffer(Address image) override;
    void DoPropExchange(PropExchange& px) override {
        DoBasicPropExchange(px, 0x10000);
        m_bExchangeBase = false;
    }
    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;
    // The base class answers first and its result is returned unchanged. The contacts are rebuilt
    // only if the count differs from the one last built, as with the initial values 1 and 0 before
    // SetSensorCount has run.
    std::int32_t ConnectionInfo(std::int32_t ownWnd, std::int32_t ownContact, std::int32_t partnerWnd,
                                std::int32_t partnerContact) override {
        const std::int32_t r = CKuvBasicOle::ConnectionInfo(ownWnd, ownContact, partnerWnd, partnerContact);
        if (m_nSensorCount != m_nLastRebuilt) {
            RebuildContacts();
            m_nLastRebuilt = m_nSensorCount;
        }
        return r;
    }

    // ---- properties ----
    QString GetModelFileName() const { return m_sModelFileName; }
    void SetModelFileName(const QString& v);
    QString GetInfoFileName() const { return m_sInfoFileName; }
    void SetInfoFileName(const QString& v);
    std::int32_t GetSensorCount() const { return m_nSensorCount; }
    void SetSensorCount(std::int32_t v);
    bool GetSensorVisibility() const { return m_bSensorVisibility; }
    // Redraws only while the project runs: otherwise PaintGL shows the spheres whatever this flag
    // says, so the picture would not change.
    void SetSensorVisibility(bool v) {
        m_bSensorVisibility = v;
        if (m_bRunning) RenderScene();
        SetModifiedFlag();
    }
    float GetSensorSize() const { return m_fSensorSize; }
    void SetSensorSize(float v) {
        // The test v == v is false only for NaN, which becomes 0.1; std::clamp alone would let NaN
        // through. An input of 250 becomes 100.
        m_fSensorSize = std::clamp(v == v ? v : 0.1f, 0.1f, 100.0f);
        RenderScene();
        SetModifiedFlag();
    }
    float GetMaxSensorVal() const { return m_fMax; }
    void SetMaxSensorVal(float v);
    float GetMinSensorVal() const { return m_fMin; }
    void SetMinSensorVal(float v);
    // Not const, because it locks m_sceneLock. The call can wait for a running colouring pass to
    // end, since the pass holds the same lock.
    float GetSpotSizeProcent() {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        return float(m_nSpot);
    }
    void SetSpotSizeProcent(float v) {
        {
            std::lock_guard<std::mutex> lock(m_sceneLock);   // the colouring thread reads it
            // Stored as a whole number, so the fraction is lost: after 12.7 the getter returns 12.
            m_nSpot = std::int32_t(std::clamp(v == v ? v : 0.1f, 0.1f, 100.0f));
        }
        SetModifiedFlag();
    }
    std::int32_t GetLightCount() const { return m_nLightCount; }
    void SetLightCount(std::int32_t v);
    bool GetLightVisibility() const { return m_bLightVisibility; }
    void SetLightVisibility(bool v) {
        m_bLightVisibility = v;
        if (m_bRunning) RenderScene();
        SetModifiedFlag();
    }
    QString GetSavePictureFile() const { return m_sSavePictureFile; }
    void SetSavePictureFile(const QString& v) {
        m_sSavePictureFile = v;
        SetModifiedFlag();
    }
    bool GetPointLight() const { return m_bPointLight; }
    void SetPointLight(bool v) {
        m_bPointLight = v;
        if (m_bRunning) RenderScene();
        SetModifiedFlag();
    }
    std::int32_t GetLightDiffuseColor() const { return std::int32_t(m_crDiffuse); }
    // Requests no frame of its own; SetupLight reads the colour at the next one, which follows at
    // the latest after the next colouring pass while a model is shown.
    void SetLightDiffuseColor(std::int32_t v) {
        m_crDiffuse = std::uint32_t(v);
        SetModifiedFlag();
    }
    std::int32_t GetLightSpecularColor() const { return std::int32_t(m_crSpecular); }
    void SetLightSpecularColor(std::int32_t v) {
        m_crSpecular = std::uint32_t(v);
        SetModifiedFlag();
    }
    void AboutBox() override { CKuvBasicOle::AboutBox(); }

    // Drawing from the GL face.
    void PaintGL(QWidget& w);

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

private:
    // An empty name stays empty, so callers can test the result for "no file set" instead of
    // getting a path made from nothing.
    QString PosixName(const QString& name) const {
        if (name.isEmpty()) return {};
        return toPosix(MakeAbsolutePath(name));
    }
    // isFile() is false for a directory as well as for a missing path, so a folder name counts as
    // no model.
    bool ModelFileExists() const {
        const QString p = PosixName(m_sModelFileName);
        return !p.isEmpty() && QFileInfo(p).isFile();
    }
    void Log(const QString& text) const { ReportToUser(EVENTLOG_WARNING_TYPE, text); }
    void RebuildContacts();
    void ResizeSensorTable();
    void RecolourSensors();
    void SetSensorValue(std::int32_t index, float value);
    void PrepareContext();
    void UnloadModel();
    void StartLoader();
    void OnModelLoaded(std::uint64_t generation);
    void StartColouring();
    void StopColouring();
    void StopZoom();
    void StopThreads();
    void RunColouring(SceneMeasures measures);
    // Asks the face to draw the scene again (the "swap" of the window's own drawing).
    void RenderScene() {
        // Does nothing in the design view or before the face exists. m_gl is a QPointer and turns
        // null by itself once the widget is deleted, so calls during teardown do no harm.
        if (m_bOperateView == 1 && m_gl) m_gl->requestFrame();
    }
    // Returns a null image while no model is loaded; SavePicture tests for that and reports it.
    QImage GrabScene() {
        if (!m_gl || !m_bLoaded) return {};
        return m_gl->grabFramebuffer();
    }
    void SavePicture();
    void DrawStatusText(QPainter& p, const QRect& r);
    void DrawAxes();
    void SetupLight(int i, const ModelLight& l);
    // Returns the index of the sensor under the point, or -1. A hit on a light also returns -1 and
    // puts its index into *light, so at most one of the two is set.
    std::int32_t PickSensor(int x, int y, std::int32_t* light);
    void MoveModel(float dx, float dy, float dz);
    void OnKeyUp(WPARAM key);
    void OnDigit(int digit);
    void Move(WPARAM key);

    LRESULT OnKeyDownMsg(WPARAM w, LPARAM);
    LRESULT OnKeyUpMsg(WPARAM w, LPARAM) {
        OnKeyUp(w);
        return 0;
    }
    LRESULT OnLButtonDown(WPARAM, LPARAM l);
    LRESULT OnMouseMove(WPARAM, LPARAM l);
    LRESULT OnLButtonUp(WPARAM, LPARAM l);
    LRESULT OnMouseWheel(WPARAM w, LPARAM);

    // properties
    QString m_sModelFileName, m_sInfoFileName, m_sSavePictureFile;
    // m_nLastRebuilt is the sensor count for which the contacts were last built. m_nSpot is read
    // by the colouring thread, so it changes under m_sceneLock.
    std::int32_t m_nSensorCount = 1, m_nLastRebuilt = 0, m_nLightCount = 1, m_nSpot = 10;
    bool m_bSensorVisibility = true, m_bLightVisibility = true, m_bPointLight = false;
    float m_fSensorSize = 2.5f, m_fMax = 1.0f, m_fMin = 0.0f;
    // Red is in the low byte, then green, then blue, as in a COLORREF: 0x0000FF is pure red.
    std::uint32_t m_crDiffuse = 0, m_crSpecular = 0;

    // scene (the colouring thread reads and writes it under m_sceneLock)
    std::mutex m_sceneLock;
    Model3ds m_model;
    // Holds n vertices with three floats each in positions, colours and normals; vertex i starts
    // at index i * 3. PaintGL gives these buffers to OpenGL directly, so they must not be resized
    // outside the lock.
    DrawArrays m_draw;
    // The length can come from the info file and so differ from m_nSensorCount. Code that indexes
    // this table must test against its size, not against the property.
    std::vector<ModelSensor> m_sensors;
    // Starts with one entry to match m_nLightCount = 1.
    std::vector<ModelLight> m_lights{ModelLight{}};
    // offset is the sum of the model's moves, depth the camera distance in percent of m_draw.D.
    // rotation is brought up to date from the arcball only on closing.
    ModelInfo m_info;
    SceneMeasures m_measures;
    Arcball m_arcball;

    // view state
    HWND m_hGL = 0;
    // The widget is created under the parent that CreateWidgetWindow supplies, so this pointer
    // watches it and does not own it.
    QPointer<ModelGLWidget> m_gl;
    // m_bLoaded turns true when OnModelLoaded has taken over a model. m_bRemoving is true only
    // inside UnloadModel and keeps PaintGL from drawing the scene meanwhile.
    bool m_bLoaded = false, m_bRemoving = false, m_bDragging = false, m_bCtrl = false;
    // m_bApplyOffset lets the offset from the info file be added to the vertices once.
    // m_bZoomReady is false while a zoom run is under way.
    bool m_bSensorMode = false, m_bLightMode = false, m_bApplyOffset = true, m_bZoomReady = true;
    // Zero-based indices, with -1 for no selection. At the start light 0 is selected, so the arrow
    // keys move it until something else is chosen.
    std::int32_t m_nSelectedSensor = -1, m_nSelectedLight = 0;
    QString m_sSensorDigits, m_sLightDigits;
    std::uint64_t m_nLastDigit = 0;
    std::int16_t m_nWheelDelta = 0;
    QRect m_rcView{0, 0, 400, 400};
    // Created by PaintGL at the first frame with a model and freed in OnClose through releaseGL.
    GLUquadric* m_quadric = nullptr;

    // threads
    std::thread m_loader, m_colouring, m_zoom;
    // Guards the loader's results, its error text and the generation. Where both locks are needed,
    // this one is taken before m_sceneLock (see OnModelLoaded); the reverse order elsewhere could
    // deadlock.
    std::mutex m_loadLock;
    std::unique_ptr<Model3ds> m_loadedModel;
    std::unique_ptr<DrawArrays> m_loadedArrays;
    // Grows with every load and unload. A loader or message that carries an older number is
    // ignored.
    std::uint64_t m_nLoadGeneration = 0;
    QString m_sLoadError;          // why the loader's model was not read (under m_loadLock)
    bool m_bLoadFailed = false;    // the file is there but holds no model: the placeholder shows
    // m_run tells the colouring thread to go on, m_rebuild asks it to work out the spots anew, and
    // m_allSensors is the choice passed to RebuildSpots. They are atomic because the window thread
    // sets them without always holding the lock.
    std::atomic<bool> m_run{false}, m_inLoop{false}, m_rebuild{false}, m_allSensors{false};
    // Sleeps that stop() can cut short, so that joining a worker need not wait for the full pause.
    SteadySleeper m_colourSleeper, m_zoomSleeper;

    friend class ModelGLWidget;
};

// After detach() the pointer is null and the frame is left undrawn.
void ModelGLWidget::paintGL() {
    if (m_ctrl) m_ctrl->PaintGL(*this);
}

// ---- creation, size, close ----------------------------------------------------------------------

int CKuvGLModelViewCtrl::OnCreateComponent() {
    const QString title = QStringLiteral("3D-Моделирование");
    if (OnCreate(title) == -1) return -1;
    SetIndexedCaption(title);
    ApplyStandardSize(115, 52, 400, 400, true);
    // Not redundant with the default of 1: this call builds the contacts and gives m_sensors its
    // first entry.
    SetSensorCount(1);
    // Gives the arcball the standard size until the first OnSize brings the real one.
    if (m_bOperateView == 1) m_arcball.SetBounds(400, 400);
    return 0;
}

void CKuvGLModelViewCtrl::OnSize(UINT type, int cx, int cy) {
    CKuvBasicOle::OnSize(type, cx, cy);
    if (m_bOperateView != 1) return;
    // The arcball maps mouse positions through these bounds, and PickSensor takes its camera size
    // from m_rcView. Both must follow the window, or drags and clicks would be read at the wrong
    // scale.
    m_arcball.SetBounds(cx, cy);
    m_rcView = QRect(0, 0, cx, cy);
    if (m_hGL && IsWindow(m_hGL)) MoveWindow(m_hGL, 0, 0, cx, cy, true);
    RenderScene();
}

// Saves the info file first, then stops the workers, releases GL and destroys the window, and
// calls the base class last. The workers must end before the objects they use go.
void CKuvGLModelViewCtrl::OnClose() {
    if (m_bOperateView == 1 && !m_sInfoFileName.isEmpty()) {
        QString why;
        std::vector<ModelSensor> sensors;
        std::vector<ModelLight> lights;
        {
            // Copies the tables under the lock and writes the file outside it, so that slow disk
            // access does not hold up the colouring thread.
            std::lock_guard<std::mutex> lock(m_sceneLock);
            sensors = m_sensors;
            lights = m_lights;
        }
        // Dragging changes the arcball alone, so its nine values (a 3 by 3 matrix) are copied into
        // m_info here, or the file would keep the old rotation.
        std::copy(m_arcball.ThisRot(), m_arcball.ThisRot() + 9, m_info.rotation);
        if (!WriteInfoFile(PosixName(m_sInfoFileName), m_info, sensors, lights, &why))
            Log(QStringLiteral("информационный файл не записан: ") + why);
    }
    UnloadModel();
    StopThreads();
    // Detach comes before releaseGL, so that no paint can create or use the quadric while it is
    // being deleted.
    if (m_gl) m_gl->detach();
    if (m_gl)
        m_gl->releaseGL([this] {
            if (m_quadric) gluDeleteQuadric(m_quadric);
        });
    m_quadric = nullptr;
    if (m_hGL && IsWindow(m_hGL)) DestroyWindow(m_hGL);
    m_hGL = 0;
    CKuvBasicOle::OnClose();
}

// Can be called repeatedly, as OnClose and the destructor do, because each join is guarded by
// joinable(). The loader has no stop flag, so its join waits until the file has been read.
void CKuvGLModelViewCtrl::StopThreads() {
    StopColouring();
    StopZoom();
    if (m_loader.joinable()) m_loader.join();
}

// Wakes the worker, joins it, then resets the sleeper for the next run. A worker stopped early
// does not post WM_KUV_GL_ZOOM_DONE, so m_bZoomReady must be set here or the wheel would stay
// blocked.
void CKuvGLModelViewCtrl::StopZoom() {
    m_zoomSleeper.stop();
    if (m_zoom.joinable()) m_zoom.join();
    m_zoomSleeper.reset();
    m_bZoomReady = true;
}

// ---- contacts and sensor table ----------------------------------------------------------------------

void CKuvGLModelViewCtrl::RebuildContacts() {
    const std::int32_t n = m_nSensorCount;
    // One contact is the save input, so the previous sensor count is one less than the number of
    // contacts; before the first build this gives -1.
    const std::int32_t old = std::int32_t(m_contacts.size()) - 1;
    m_contacts.clear();
    // The last fraction spreads the contacts evenly along the edge. With n = 3 the save input sits
    // at 1/5 and the sensors at 2/5, 3/5 and 4/5.
    AddContact(1, QStringLiteral("Сохранить"), QStringLiteral("Сохранить картинку в *.bmp файл"), 0, 1.0f / float(n + 2),
               CONTACT_INPUT, IN_BOOL, 0, true, false, true);
    const QString name = Translate(QStringLiteral("Данные ")), desc = Translate(QStringLiteral("Данные для датчика "));
    // Sensor s gets contact s + 2, so sensor 1 is contact 3 and number 2 stays unused. RefreshData
    // relies on this when it subtracts 3 to get the table index.
    for (std::int32_t s = 1; s <= n; ++s)
        AddContact(s + 2, name + QString::number(s), desc + QString::number(s), 0, float(s + 1) / float(n + 2),
                   CONTACT_INPUT, IN_SIGNAL, 1, false, false, false);
    if (m_bOperateView != 1) {
        // 16 pixels per sensor plus 36: one sensor gives 52, the standard height set at creation,
        // and three give 84.
        const std::uint32_t h = n < 1 ? 40 : std::uint32_t(16 * n + 36);
        m_nStdHeight = std::int32_t(h);
        // At creation the window has no width yet: the new height goes out with the standard width.
        if (m_nWidth <= 0) m_nWidth = m_nStdWidth;
        SetHeight(h);
    }
    if (n < old)
        for (std::int32_t k = n; k <= old + 2; ++k) WithdrawContact(k);
    OnGetContacts(0, 0);
}

// Values below 1 become 1. The rebuilt count is noted so that ConnectionInfo does not build the
// same contacts again.
void CKuvGLModelViewCtrl::SetSensorCount(std::int32_t v) {
    m_nSensorCount = std::max(v, 1);
    RebuildContacts();
    m_nLastRebuilt = m_nSensorCount;
    if (m_bOperateView != 1) FireWindowGeometry();
    ResizeSensorTable();
    RenderScene();
    SetModifiedFlag();
}

void CKuvGLModelViewCtrl::ResizeSensorTable() {
    std::lock_guard<std::mutex> lock(m_sceneLock);
    // Keeps the position and value of the sensors that remain; shrinking drops them from the end.
    // The spots depend on the table, hence the rebuild request.
    m_sensors.resize(std::size_t(m_nSensorCount));
    m_rebuild = true;
}

void CKuvGLModelViewCtrl::SetLightCount(std::int32_t v) {
    m_nLightCount = std::clamp(v, 1, kMaxLights);
    {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        // New lights start at twice the model's maximum on each axis, outside the model: a maximum
        // of (10, 20, 30) gives (20, 40, 60). Lights already in the table stay where they are.
        const ModelLight fresh{2 * m_draw.maximum[0], 2 * m_draw.maximum[1], 2 * m_draw.maximum[2]};
        m_lights.resize(std::size_t(m_nLightCount), fresh);
    }
    RenderScene();
    SetModifiedFlag();
}

// Clamps every stored value to the new range and colours it by its share of that range: 2.5 in 0
// to 10 gives 0.25. The clamped value replaces the old one, so widening the range later does not
// bring the old value back.
void CKuvGLModelViewCtrl::RecolourSensors() {
    std::lock_guard<std::mutex> lock(m_sceneLock);
    for (ModelSensor& s : m_sensors) {
        s.value = std::max(std::min(s.value, m_fMax), m_fMin);
        s.colour = ValueToColour((double(s.value) - m_fMin) / (double(m_fMax) - m_fMin));
    }
    m_rebuild = true;
}

// The maximum cannot fall below the minimum: with a minimum of 0, setting -5 gives 0.
void CKuvGLModelViewCtrl::SetMaxSensorVal(float v) {
    m_fMax = std::max(v, m_fMin);
    RecolourSensors();
    SetModifiedFlag();
}

// The minimum cannot rise above the maximum, so the order of calls matters. To go from 0..1 to
// 10..20, set the maximum first; otherwise the minimum of 10 is cut to 1.
void CKuvGLModelViewCtrl::SetMinSensorVal(float v) {
    m_fMin = std::min(v, m_fMax);
    RecolourSensors();
    SetModifiedFlag();
}

void CKuvGLModelViewCtrl::SetSensorValue(std::int32_t index, float value) {
    std::lock_guard<std::mutex> lock(m_sceneLock);
    // Drops values for contacts without a sensor, such as contact 2, which arrives as index -1, or
    // one beyond a table shortened by the info file.
    if (index < 0 || std::size_t(index) >= m_sensors.size()) return;
    value = std::max(std::min(value, m_fMax), m_fMin);
    ModelSensor& s = m_sensors[std::size_t(index)];
    s.value = value;
    // Changes only the sensor's own colour and asks for no rebuild; the colouring thread carries
    // it to the vertices in its next ColourPass, as the spots have not moved.
    const std::uint32_t c = ValueToColour((double(value) - m_fMin) / (double(m_fMax) - m_fMin));
    if (c != s.colour) s.colour = c;
}

std::int32_t CKuvGLModelViewCtrl::RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                                              std::int32_t parametr, std::int32_t parametrType) {
    // Contact 1 saves the picture, and only for the value 1, so the 0 that ends a pulse does not
    // save a second time.
    if (pinNum == 1) {
        if (parametr == 1 && m_bOperateView == 1) SavePicture();
    } else if (parametrType == VT_KUV_FLOAT) {
        // The float arrives as its bit pattern in an integer, so it is reinterpreted, not
        // converted: 0x3F800000 means 1.0. Contact 3 is index 0.
        SetSensorValue(pinNum - 3, bitsFloat(parametr));
    }
    return CKuvBasicOle::RefreshData(sourceWnd, pinNum, helpString, parametr, parametrType);
}

// ---- files ------------------------------------------------------------------------------------------

void CKuvGLModelViewCtrl::SetModelFileName(const QString& v) {
    // Setting the same name again is ignored, so it does not reload a file whose contents have
    // changed.
    if (v == m_sModelFileName) return;
    m_sModelFileName = v;
    SetModifiedFlag();
    if (m_bOperateView != 1) return;
    // A missing file also removes the model shown before, so the window does not show a model that
    // no longer fits the property.
    if (!ModelFileExists()) {
        if (!v.isEmpty()) Log(QStringLiteral("файл модели не найден: ") + v);
        if (m_bLoaded) UnloadModel();
        InvalidateRect(hwnd());
        return;
    }
    PrepareContext();
}

void CKuvGLModelViewCtrl::SetInfoFileName(const QString& v) {
    if (v == m_sInfoFileName) return;
    m_sInfoFileName = v;
    SetModifiedFlag();
    if (m_bOperateView != 1) return;
    const QString path = PosixName(v);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // Reads into local copies, so that a failed read leaves the current scene as it was.
    ModelInfo info = m_info;
    std::vector<ModelSensor> sensors;
    std::vector<ModelLight> lights;
    QString why;
    if (ReadInfoFile(path, info, sensors, lights, &why) != InfoRead::Read) {
        Log(QStringLiteral("информационный файл не прочитан: ") + why);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        m_info = info;
        m_sensors = std::move(sensors);
        m_lights = std::move(lights);
        m_rebuild = true;
    }
    // The arcball keeps its own rotation and must be told about the one just read, or the picture
    // would not turn.
    m_arcball.SetRotation(m_info.rotation);
    RenderScene();
}

// The GL face and the unloader's part: the old model goes, the new one is loaded.
void CKuvGLModelViewCtrl::PrepareContext() {
    if (!m_hGL || !IsWindow(m_hGL)) {
        CKuvGLModelViewCtrl* self = this;
        const HWND owner = hwnd();
        // The lambda stores the widget in m_gl because CreateWidgetWindow returns only the window
        // handle.
        m_hGL = CreateWidgetWindow(hwnd(), kGLId, m_rcView, WS_CHILD, [self, owner](QWidget* parent, WidgetWindow&) {
            auto* w = new ModelGLWidget(parent, owner, self);
            self->m_gl = w;
            return w;
        });
        if (!m_hGL) {
            Log(QStringLiteral("окно OpenGL не создано"));
            return;
        }
        QString why;
        if (m_gl && !m_gl->initialize(&why) && !ScreenlessPlatform()) ReportToUser(EVENTLOG_WARNING_TYPE, QStringLiteral("модель не показана: нет OpenGL (%1)").arg(why));
        QRect r;
        if (GetClientRect(hwnd(), &r)) MoveWindow(m_hGL, 0, 0, r.width(), r.height(), true);
    }
    UnloadModel();
    // Posted rather than called, so that the property setter returns before the load begins.
    PostMessage(hwnd(), WM_KUV_GL_LOAD_MODEL);
}

// Stops and joins all three workers before clearing the data. No lock may be held during the
// joins: the colouring thread and the loader take these locks and would never finish.
void CKuvGLModelViewCtrl::UnloadModel() {
    m_bRemoving = true;
    StopColouring();
    StopZoom();
    if (m_loader.joinable()) m_loader.join();
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        m_loadedModel.reset();
        m_loadedArrays.reset();
        // A WM_KUV_GL_MODEL_LOADED message may still be in the queue; the new number makes
        // OnModelLoaded ignore it.
        ++m_nLoadGeneration;
    }
    {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        m_model.clear();
        m_draw.clear();
    }
    m_bLoaded = false;
    m_bLoadFailed = false;
    m_bRemoving = false;
    // Hides the face so that the status text painted by the control's own window can be seen.
    if (m_hGL && IsWindow(m_hGL)) ShowWindow(m_hGL, SW_HIDE);
    if (hwnd()) InvalidateRect(hwnd());
}

void CKuvGLModelViewCtrl::StartLoader() {
    if (m_bLoaded) {
        PostMessage(hwnd(), WM_KUV_GL_MODEL_LOADED, WPARAM(m_nLoadGeneration));
        return;
    }
    // Assigning to a std::thread that is still joinable would end the process, so the previous
    // loader is joined first.
    if (m_loader.joinable()) m_loader.join();
    // The path and window handle are worked out here and captured by value, so the loader does not
    // read properties that the window thread may change.
    const QString path = PosixName(m_sModelFileName);
    const HWND wnd = hwnd();
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        generation = ++m_nLoadGeneration;
    }
    m_loader = std::thread([this, path, wnd, generation] {
        pthread_setname_np(pthread_self(), "kuvgl-load");
        // Works on objects of its own and so needs no lock while reading; m_loadLock is held just
        // for the handover.
        auto model = std::make_unique<Model3ds>();
        auto arrays = std::make_unique<DrawArrays>();
        C3dsLoader loader;
        QString why;
        if (!loader.Load(*model, path)) {
            why = loader.LastError();
            model->clear();
        }
        if (!BuildDrawArrays(*model, *arrays)) {
            why = QStringLiteral("%1: out of memory for the draw arrays").arg(path);
            model->clear();
            arrays->clear();
        }
        {
            std::lock_guard<std::mutex> lock(m_loadLock);
            // If the load has been superseded, its results are dropped with the local pointers and
            // no message is sent.
            if (generation != m_nLoadGeneration) return;
            m_sLoadError = why;
            // A failed load hands over the error text alone. The message below is posted in both
            // cases, so that the window thread can report the failure.
            if (why.isEmpty()) {
                m_loadedModel = std::move(model);
                m_loadedArrays = std::move(arrays);
            }
        }
        PostMessage(wnd, WM_KUV_GL_MODEL_LOADED, WPARAM(generation));
    });
}

// Takes the loader's result on the window thread. For the current load the join is short, since
// posting this message is the loader's last step.
void CKuvGLModelViewCtrl::OnModelLoaded(std::uint64_t generation) {
    if (m_loader.joinable()) m_loader.join();
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        if (generation != m_nLoadGeneration) return;
        if (!m_loadedModel) {
            // Not a model: the view stays as for a missing file, and says why once.
            if (!m_sLoadError.isEmpty()) {
                Log(QStringLiteral("модель не загружена: ") + m_sLoadError);
                m_sLoadError.clear();
                m_bLoadFailed = true;
                InvalidateRect(hwnd());
            }
            return;
        }
        // Both locks are held while the result moves into the scene, so the drawing and colouring
        // code sees either the old arrays or the new ones, not a mix.
        std::lock_guard<std::mutex> scene(m_sceneLock);
        m_model = std::move(*m_loadedModel);
        m_draw = std::move(*m_loadedArrays);
        m_loadedModel.reset();
        m_loadedArrays.reset();
        // The file gives the model's original coordinates, so the saved offset is added here. The
        // sensors need no shift: MoveModel moves them together with the model, so their saved
        // positions already include it.
        if (m_bApplyOffset) {
            for (std::size_t i = 0; i < m_draw.n; ++i)
                for (int k = 0; k < 3; ++k) m_draw.positions[i * 3 + k] += m_info.offset[k];
            m_bApplyOffset = false;
        }
        // Measured after the shift, so that the measures fit the positions actually drawn.
        m_measures = MeasureScene(m_draw);
        m_rebuild = true;
    }
    m_bLoaded = true;
    if (m_hGL && IsWindow(m_hGL)) {
        QRect r;
        if (GetClientRect(hwnd(), &r)) MoveWindow(m_hGL, 0, 0, r.width(), r.height(), true);
        ShowWindow(m_hGL, SW_SHOW);
    }
    // Must follow the release of m_sceneLock: StartColouring joins an earlier thread, which may be
    // waiting for that lock.
    StartColouring();
    RenderScene();
}

// ---- colouring thread ---------------------------------------------------------------------------------

void CKuvGLModelViewCtrl::StartColouring() {
    StopColouring();
    m_run = true;
    // The thread gets its own copy of the measures, so a new model needs a new thread;
    // OnModelLoaded starts one for this reason.
    m_colouring = std::thread([this, m = m_measures] { RunColouring(m); });
    // Named before the start returns, whenever the thread first runs.
    pthread_setname_np(m_colouring.native_handle(), "kuvgl-colour");
}

// The flag ends a pass in progress and the sleeper ends the pause. The sleeper is reset only after
// the join; done earlier, the thread could miss the stop and sleep on.
void CKuvGLModelViewCtrl::StopColouring() {
    m_run = false;
    m_colourSleeper.stop();
    if (m_colouring.joinable()) m_colouring.join();
    m_colourSleeper.reset();
}

// Each round does one piece of work, a spot rebuild or a colour pass, then posts for a redraw and
// sleeps. The lock covers the work but not the sleep, so the window thread can draw in between.
void CKuvGLModelViewCtrl::RunColouring(SceneMeasures measures) {
    m_inLoop = true;
    const HWND wnd = hwnd();
    while (m_run.load()) {
        {
            std::lock_guard<std::mutex> lock(m_sceneLock);
            if (m_rebuild.load()) {
                RebuildSpots(m_draw, m_sensors, m_nSpot, m_allSensors.load(), measures.G, m_run);
                // A rebuild cut short by a stop leaves the request standing, so the next colouring
                // thread starts it again instead of using half-built spots.
                if (m_run.load()) m_rebuild = false;
            } else {
                ColourPass(m_draw, m_sensors, m_run);
            }
        }
        PostMessage(wnd, WM_KUV_GL_INVALIDATE);
        m_colourSleeper.sleepFor(1000);
    }
    m_inLoop = false;
}

// ---- drawing ------------------------------------------------------------------------------------------

void CKuvGLModelViewCtrl::DrawStatusText(QPainter& p, const QRect& r) {
    p.fillRect(r, QColor(0x5A, 0x5A, 0x5A));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(QColor(0x14, 0x14, 0x80));
    QString text;
    // Removal comes first, then loading. A file that exists but could not be read counts as no
    // model, or the text would announce a load that is not running.
    if (m_bRemoving)
        text = QStringLiteral("Удаление модели ...");
    else if (ModelFileExists() && !m_bLoadFailed)
        text = QStringLiteral("Загрузка модели ...");
    else
        text = QStringLiteral("Загрузите модель ...");
    p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignCenter, text);
}

void CKuvGLModelViewCtrl::DrawInBuffer(Address image) {
    QImage* page = image.as<QImage>();
    // The limit of 8192 per side keeps the temporary image at four bytes per pixel to 256 MB at
    // most.
    if (!page || page->isNull() || m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth > 8192 || m_nHeight > 8192) return;
    QImage face(m_nWidth, m_nHeight, QImage::Format_ARGB32_Premultiplied);
    {
        // The block ends this painter before the image is drawn onto the page; an image should not
        // be used as a source while it is being painted.
        QPainter p(&face);
        DrawStatusText(p, face.rect());
    }
    QPainter p(page);
    p.drawImage(QPoint(m_nLeft, m_nTop), face);
}

void CKuvGLModelViewCtrl::SetupLight(int i, const ModelLight& l) {
    const GLenum id = GLenum(GL_LIGHT0 + i);
    glEnable(id);
    // Splits the colour from the low byte up: 0x0080FF gives red 1.0, green about 0.5 and blue 0.
    const GLfloat c[4] = {float(m_crDiffuse & 0xFF) / 255.0f, float((m_crDiffuse >> 8) & 0xFF) / 255.0f,
                          float((m_crDiffuse >> 16) & 0xFF) / 255.0f, 1.0f};
    glLightfv(id, GL_DIFFUSE, c);
    glLightfv(id, GL_SPECULAR, c);
    // In OpenGL a fourth coordinate of 1 makes a light at that point and 0 a distant light shining
    // from that direction.
    const GLfloat pos[4] = {l.x, l.y, l.z, m_bPointLight ? 1.0f : 0.0f};
    // OpenGL transforms the position by the modelview matrix current at this call. PaintGL calls
    // it after the camera and arcball matrices, so the lights turn with the model.
    glLightfv(id, GL_POSITION, pos);
}

// Draws the three axes in red, green and blue, a little longer than the model. It reads the
// vertices without locking, so the caller must hold m_sceneLock, as PaintGL does.
void CKuvGLModelViewCtrl::DrawAxes() {
    // Starting from 0 keeps the origin inside the range even if the model lies wholly to one side,
    // so all three axes pass through it.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < m_draw.n; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], m_draw.positions[i * 3 + k]);
            hi[k] = std::max(hi[k], m_draw.positions[i * 3 + k]);
        }
    glLineWidth(2);
    glBegin(GL_LINES);
    for (int k = 0; k < 3; ++k) {
        // For a model from 0 to 10, a1 is -0.5, a2 is 10 + 0.05 * 10.5 = 10.525 and L is 11.025.
        // The arrowhead then starts about 0.11 before the tip and spreads about 0.055 to each
        // side.
        const float a1 = lo[k] - 0.05f * (hi[k] - lo[k]);
        const float a2 = hi[k] + 0.05f * (hi[k] - a1);
        const float L = a2 - a1;
        const int side = k == 0 ? 1 : k == 1 ? 2 : 0;   // x spreads along y, y along z, z along x
        glColor3ub(k == 0 ? 255 : 0, k == 1 ? 255 : 0, k == 2 ? 255 : 0);
        float p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
        p[k] = a1;
        q[k] = a2;
        glVertex3fv(p);
        glVertex3fv(q);
        for (float sgn : {1.0f, -1.0f}) {
            float h[3] = {0, 0, 0};
            h[k] = a2 - 0.01f * L;
            h[side] = sgn * 0.005f * L;
            glVertex3fv(h);
            glVertex3fv(q);
        }
    }
    glEnd();
}

void CKuvGLModelViewCtrl::PaintGL(QWidget& w) {
    // At least 1, so that the aspect ratio below does not divide by zero for a collapsed window.
    const int width = std::max(1, w.width()), height = std::max(1, w.height());
    glClearColor(float(m_wRed) / 255.0f, float(m_wGreen) / 255.0f, float(m_wBlue) / 255.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_SMOOTH);
    // The viewport is in device pixels: a width of 400 at a ratio of 2 needs 800.
    glViewport(0, 0, GLsizei(width * w.devicePixelRatio()), GLsizei(height * w.devicePixelRatio()));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Held to the end of the frame, because OpenGL reads the vertex buffers during glDrawArrays.
    // The mutex is not recursive, so SetupLight and DrawAxes must not lock it again.
    std::lock_guard<std::mutex> lock(m_sceneLock);
    // The camera stands at most 2 * D from the origin, at depth 200, so a far plane at 3 * D still
    // leaves a distance of D behind the origin.
    gluPerspective(45.0, double(width) / double(height), 0.1, 3.0 * m_draw.D);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!m_bLoaded || m_bRemoving) return;
    if (!m_quadric) m_quadric = gluNewQuadric();

    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHTING);
    // Lets glColor set the material; with lighting on, the sphere colours and the vertex colours
    // would otherwise have no effect.
    glEnable(GL_COLOR_MATERIAL);
    glPushMatrix();
    // The camera is applied first and the rotation second, so vertices are turned about the origin
    // and then viewed. At depth 100 the camera distance is D.
    gluLookAt(0, 0, m_draw.D * m_info.depth / 100.0, 0, 0, 0, 0, 1, 0);
    glMultMatrixf(m_arcball.Transform());
    // The light table can come from the info file and be shorter than the property, so the
    // smallest of the three numbers is used.
    const int lights = std::min<int>(std::min(m_nLightCount, kMaxLights), int(m_lights.size()));
    // Light switches persist between frames, so all are turned off first; otherwise a light
    // removed since the last frame would go on shining.
    for (int i = 0; i < kMaxLights; ++i) glDisable(GLenum(GL_LIGHT0 + i));
    for (int i = 0; i < lights; ++i) SetupLight(i, m_lights[std::size_t(i)]);
    glEnable(GL_POINT_SMOOTH);
    if (m_quadric) {
        if (m_bSensorVisibility || !m_bRunning) {
            for (std::size_t j = 0; j < m_sensors.size(); ++j) {
                const ModelSensor& s = m_sensors[j];
                if (std::int32_t(j) == m_nSelectedSensor)
                    glColor3ub(255, 128, 128);
                else
                    glColor3ub(GLubyte(s.colour & 0xFF), GLubyte((s.colour >> 8) & 0xFF), GLubyte((s.colour >> 16) & 0xFF));
                glPushMatrix();
                glTranslatef(s.x, s.y, s.z);
                gluSphere(m_quadric, m_fSensorSize, 50, 50);
                glPopMatrix();
            }
        }
        if (m_bLightVisibility || !m_bRunning) {
            // Saves the material and lighting state, so that the glow given to the light spheres
            // does not reach what is drawn after them.
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT);
            for (std::size_t i = 0; i < m_lights.size(); ++i) {
                const bool sel = std::int32_t(i) == m_nSelectedLight;
                // The glow is yellow for an ordinary light and red for the selected one.
                const GLfloat emission[4] = {1, sel ? 0.0f : 1.0f, 0, 0};
                glColor3ub(255, sel ? 128 : 255, sel ? 128 : 255);
                glMaterialfv(GL_FRONT, GL_EMISSION, emission);
                glPushMatrix();
                glTranslatef(m_lights[i].x, m_lights[i].y, m_lights[i].z);
                // PickSensor uses the same radius, E * 0.025, so 5 for E = 200. Both must change
                // together, or clicks would miss the sphere on screen.
                gluSphere(m_quadric, m_measures.E * 0.025, 50, 50);
                glPopMatrix();
            }
            glPopAttrib();
            const GLfloat none[4] = {0, 0, 0, 1};
            glMaterialfv(GL_FRONT, GL_EMISSION, none);
        }
    }
    // Lighting is off for the axes because lines without normals would be shaded unpredictably;
    // this way they show their plain colours.
    glDisable(GL_LIGHTING);
    DrawAxes();
    glEnable(GL_LIGHTING);
    if (m_draw.n) {
        glEnable(GL_NORMALIZE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, m_draw.positions.data());
        glColorPointer(3, GL_FLOAT, 0, m_draw.colours.data());
        glNormalPointer(GL_FLOAT, 0, m_draw.normals.data());
        // GLsizei is a signed 32-bit number, so the vertex count is capped at its largest value
        // before the cast.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(std::min<std::size_t>(m_draw.n, 0x7FFFFFFF)));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glPopMatrix();
}

// ---- picture --------------------------------------------------------------------------------------------

void CKuvGLModelViewCtrl::SavePicture() {
    if (m_bOperateView != 1) return;
    // Asks for a name only if none is set and keeps the answer in the property, so later pulses
    // save to the same file without a dialog. Cancelling saves nothing.
    if (m_sSavePictureFile.isEmpty()) {
        FileDialogRequest req;
        req.kind = FileDialogKind::Save;
        req.owner = hwnd();
        req.initial = QStringLiteral("Изображение модели.bmp");
        req.defaultExt = QStringLiteral("bmp");
        req.filter = QStringLiteral("Изображение модели (*.bmp)|*.bmp|Все файлы (*.*)|*.*|");
        const std::optional<QString> chosen = FileDialog(req);
        if (!chosen || chosen->isEmpty()) return;
        m_sSavePictureFile = *chosen;
        SetModifiedFlag();
    }
    const QImage picture = GrabScene();
    if (picture.isNull()) {
        Log(QStringLiteral("картинка не сохранена: модель не загружена"));
        return;
    }
    QString why;
    if (!WriteBmp(PosixName(m_sSavePictureFile), picture, &why)) Log(QStringLiteral("картинка не сохранена: ") + why);
}

// ---- mouse, wheel, keys -----------------------------------------------------------------------------------

std::int32_t CKuvGLModelViewCtrl::PickSensor(int x, int y, std::int32_t* light) {
    *light = -1;
    if (m_bOperateView != 1 || !m_bLoaded) return -1;
    std::vector<PickSphere> spheres;
    std::size_t sensorCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        // The same conditions as in PaintGL, so a hidden sphere cannot be picked.
        if (m_bSensorVisibility || !m_bRunning) {
            for (const ModelSensor& s : m_sensors) spheres.push_back({s.x, s.y, s.z, m_fSensorSize});
            sensorCount = m_sensors.size();
        }
        if (m_bLightVisibility || !m_bRunning)
            for (const ModelLight& l : m_lights) spheres.push_back({l.x, l.y, l.z, m_measures.E * 0.025f});
    }
    PickCamera cam;
    cam.width = m_rcView.width();
    cam.height = m_rcView.height();
    // Must match the camera distance in PaintGL, or the picking ray would not pass through the
    // spheres as drawn.
    cam.distance = m_draw.D * m_info.depth / 100.0f;
    cam.farPlane = 2.0f * m_draw.D;
    cam.transform = m_arcball.Transform();
    const int hit = PickNearestSphere(cam, spheres, float(x), float(y));
    if (hit < 0) return -1;
    // Sensors come first in the list and lights after them. With three sensors, hit 2 is sensor 2
    // and hit 4 is light 1; with the sensors hidden, sensorCount is 0 and hit 1 is light 1.
    if (std::size_t(hit) < sensorCount) return hit;
    *light = std::int32_t(std::size_t(hit) - sensorCount);
    return -1;
}

LRESULT CKuvGLModelViewCtrl::OnLButtonDown(WPARAM, LPARAM l) {
    if (m_bOperateView != 1) return 0;
    m_bDragging = true;
    m_arcball.Click(float(GET_X_LPARAM(l)), float(GET_Y_LPARAM(l)));
    return 0;
}

LRESULT CKuvGLModelViewCtrl::OnMouseMove(WPARAM, LPARAM l) {
    if (m_bOperateView != 1 || !m_bDragging) return 0;
    m_arcball.Drag(float(GET_X_LPARAM(l)), float(GET_Y_LPARAM(l)));
    RenderScene();
    return 0;
}

// Picks on release, also at the end of a drag. Releasing over empty space clears both selections,
// after which the arrow keys move the whole model.
LRESULT CKuvGLModelViewCtrl::OnLButtonUp(WPARAM, LPARAM l) {
    if (m_bOperateView != 1) return 0;
    m_bDragging = false;
    std::int32_t light = -1;
    m_nSelectedSensor = PickSensor(GET_X_LPARAM(l), GET_Y_LPARAM(l), &light);
    m_nSelectedLight = light;
    RenderScene();
    return 0;
}

LRESULT CKuvGLModelViewCtrl::OnMouseWheel(WPARAM w, LPARAM) {
    // Compares the whole key word, so Ctrl together with the left button does not zoom.
    if (m_bOperateView != 1 || LOWORD(w) != MK_CONTROL) return 0;
    // Stored even while a zoom is running, so turning the wheel back reverses the remaining steps.
    m_nWheelDelta = std::int16_t(GET_WHEEL_DELTA_WPARAM(w));
    if (!m_bZoomReady) return 0;
    m_bZoomReady = false;
    if (m_zoom.joinable()) m_zoom.join();
    const HWND wnd = hwnd();
    // Posts ten steps 20 ms apart, which gives a smooth zoom of ten percent points: one notch
    // forward takes depth from 100 to 90. The depth itself is changed on the window thread.
    m_zoom = std::thread([this, wnd] {
        pthread_setname_np(pthread_self(), "kuvgl-zoom");
        for (int i = 0; i < 10; ++i) {
            PostMessage(wnd, WM_KUV_GL_ZOOM_STEP);
            if (!m_zoomSleeper.sleepFor(20) && m_zoomSleeper.stopping()) return;
        }
        PostMessage(wnd, WM_KUV_GL_ZOOM_DONE);
    });
    return 0;
}

LRESULT CKuvGLModelViewCtrl::OnKeyDownMsg(WPARAM key, LPARAM) {
    if (m_bOperateView != 1) return 0;
    if (key == VK_CONTROL) {
        m_bCtrl = true;
    } else if (key == 'L') {
        m_bLightMode = true;
        // Move looks at the sensor selection first; left set, it would keep taking the arrow keys
        // after the switch to lights.
        m_nSelectedSensor = -1;
        RenderScene();
    } else if (key == 'S') {
        m_bSensorMode = true;
        m_nSelectedLight = -1;
        RenderScene();
    }
    return 0;
}

// Builds a one-based number from digits typed in quick succession. With a pause of at most 250 ms,
// 1 and then 2 select number 12, index 11; after a longer pause the 2 starts a new number.
void CKuvGLModelViewCtrl::OnDigit(int digit) {
    const std::uint64_t now = tickCount64();
    const bool restart = now - m_nLastDigit > 250;
    bool changed = false;
    auto apply = [&](QString& digits, std::int32_t& selected) {
        digits = restart ? QString::number(digit) : digits + QString::number(digit);
        // Nine digits at most fit an int, so a long run of digits cannot overflow. Zero selects
        // nothing. A number beyond the table is caught by the size test in Move.
        const std::int32_t v = digits.right(9).toInt();
        selected = v < 1 ? -1 : v - 1;
        changed = true;
    };
    std::size_t sensors, lights;
    {
        std::lock_guard<std::mutex> lock(m_sceneLock);
        sensors = m_sensors.size();
        lights = m_lights.size();
    }
    if (m_bSensorMode && sensors) apply(m_sSensorDigits, m_nSelectedSensor);
    if (m_bLightMode && lights) apply(m_sLightDigits, m_nSelectedLight);
    if (changed) m_nLastDigit = now;
    RenderScene();
}

// Shifts the vertices and the sensors together so that the sensors keep their place on the model;
// the lights stay. The shift is added to the offset so that OnClose can save it.
void CKuvGLModelViewCtrl::MoveModel(float dx, float dy, float dz) {
    std::lock_guard<std::mutex> lock(m_sceneLock);
    m_info.offset[0] += dx;
    m_info.offset[1] += dy;
    m_info.offset[2] += dz;
    for (std::size_t i = 0; i < m_draw.n; ++i) {
        m_draw.positions[i * 3] += dx;
        m_draw.positions[i * 3 + 1] += dy;
        m_draw.positions[i * 3 + 2] += dz;
    }
    for (ModelSensor& s : m_sensors) {
        s.x += dx;
        s.y += dy;
        s.z += dz;
    }
}

void CKuvGLModelViewCtrl::Move(WPARAM key) {
    float d[3] = {0, 0, 0};
    switch (key) {
    case VK_LEFT: d[0] = -1; break;
    case VK_RIGHT: d[0] = 1; break;
    case VK_UP: d[1] = 1; break;
    case VK_DOWN: d[1] = -1; break;
    case VK_ADD: d[2] = -1; break;
    case VK_SUBTRACT: d[2] = 1; break;
    default: return;
    }
    // A selected sensor comes first, then a selected light, then the model as a whole.
    if (m_nSelectedSensor >= 0) {
        // Whole steps of half the sensor size: 2.5 gives 1 and 10 gives 5.
        const float step = std::trunc(m_fSensorSize * 0.5f);
        std::lock_guard<std::mutex> lock(m_sceneLock);
        if (std::size_t(m_nSelectedSensor) < m_sensors.size()) {
            ModelSensor& s = m_sensors[std::size_t(m_nSelectedSensor)];
            s.x += d[0] * step;
            s.y += d[1] * step;
            s.z += d[2] * step;
        }
    } else {
        // Ctrl gives fine steps of 1; otherwise the step is the light sphere's radius without its
        // fraction, so 5 for E = 200.
        const float step = m_bCtrl ? 1.0f : std::trunc(m_measures.E * 0.025f);
        if (m_nSelectedLight < 0) {
            // Called without m_sceneLock held, because MoveModel takes it itself and a second lock
            // on the same thread would hang.
            MoveModel(d[0] * step, d[1] * step, d[2] * step);
        } else {
            std::lock_guard<std::mutex> lock(m_sceneLock);
            if (std::size_t(m_nSelectedLight) < m_lights.size()) {
                ModelLight& l = m_lights[std::size_t(m_nSelectedLight)];
                l.x += d[0] * step;
                l.y += d[1] * step;
                l.z += d[2] * step;
            }
        }
    }
    // The moved object may now lie near other vertices, so the spots must be worked out again.
    m_rebuild = true;
    RenderScene();
}

void CKuvGLModelViewCtrl::OnKeyUp(WPARAM key) {
    if (m_bOperateView != 1) return;
    if (key >= '0' && key <= '9') {
        OnDigit(int(key - '0'));
    } else if (key == VK_SPACE) {
        // Space switches between the two spot modes of RebuildSpots, which takes effect only
        // through a rebuild.
        m_rebuild = true;
        m_allSensors = !m_allSensors.load();
        RenderScene();
    } else if (key == VK_CONTROL) {
        m_bCtrl = false;
    } else {
        // Any other key goes to Move, which returns without a rebuild or redraw for keys it does
        // not know.
        Move(key);
    }
}

// ---- messages -----------------------------------------------------------------------------------------

LRESULT CKuvGLModelViewCtrl::windowProc(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT: {
        QPainter* p = paintPainter();
        if (!p || m_bOperateView != 1) return 0;
        // Painting the status text here would be wasted while the face covers the window; before
        // loading and during removal it is the only picture.
        if (m_bLoaded && !m_bRemoving && m_gl) return 0;   // the GL face covers the window
        QRect r;
        GetClientRect(hwnd(), &r);
        DrawStatusText(*p, r);
        return 0;
    }
    case WM_KUV_GL_LOAD_MODEL: StartLoader(); return 0;
    case WM_KUV_GL_MODEL_LOADED: OnModelLoaded(std::uint64_t(w)); return 0;
    // Sent by the colouring thread after each pass, since widgets may be touched only on the
    // window thread.
    case WM_KUV_GL_INVALIDATE:
        InvalidateRect(hwnd());
        RenderScene();
        return 0;
    case WM_KUV_GL_REDRAW: RenderScene(); return 0;
    case WM_KUV_GL_ZOOM_STEP:
        // A wheel turned forward lowers the depth and brings the camera nearer. The clamp keeps it
        // from reaching the origin or going beyond 2 * D, inside the far plane.
        m_info.depth = std::clamp(m_info.depth + (m_nWheelDelta < 0 ? 1.0f : -1.0f), 1.0f, 200.0f);
        RenderScene();
        return 0;
    case WM_KUV_GL_ZOOM_DONE:
        // The worker posts this as its last act, so the join returns almost at once and leaves
        // m_zoom free for the next run.
        if (m_zoom.joinable()) m_zoom.join();
        m_bZoomReady = true;
        return 0;
    case WM_KEYDOWN: return OnKeyDownMsg(w, l);
    case WM_KEYUP: return OnKeyUpMsg(w, l);
    case WM_LBUTTONDOWN: return OnLButtonDown(w, l);
    case WM_MOUSEMOVE: return OnMouseMove(w, l);
    case WM_LBUTTONUP: return OnLButtonUp(w, l);
    case WM_MOUSEWHEEL: return OnMouseWheel(w, l);
    default: break;
    }
    return CKuvBasicOle::windowProc(msg, w, l);
}

// ---- dispatch -----------------------------------------------------------------------------------------

const DispatchTable& CKuvGLModelViewCtrl::staticDispatchTable() {
    using C = CKuvGLModelViewCtrl;
    // Built once, at the first call, and chained to the base class table. Clients call by these
    // numbers and names, so existing ones must keep their meaning and new properties need unused
    // numbers. -552 is the standard number for AboutBox.
    static const DispatchTable t(&CKuvBasicOle::staticDispatchTable(), QStringLiteral("_DKuvGLModelView"), {
        property<&C::GetModelFileName, &C::SetModelFileName>(1, "ModelFileName")
            .help(QStringLiteral("Имя файла, в котором хранится 3D-модель")),
        property<&C::GetInfoFileName, &C::SetInfoFileName>(2, "InfoFileName")
            .help(QStringLiteral("Имя файла, хранящее настройки загружаемой модели")),
        property<&C::GetSensorCount, &C::SetSensorCount>(3, "SensorCount")
            .help(QStringLiteral("Количество установленных датчиков")),
        property<&C::GetSensorVisibility, &C::SetSensorVisibility>(4, "SensorVisibility")
            .help(QStringLiteral("Видимость датчиков при запущенном проекте")),
        property<&C::GetSensorSize, &C::SetSensorSize>(5, "SensorSize")
            .help(QStringLiteral("Размер датчика, задается в процентах от величины, равной среднему арифметическому "
                                 "между линейными размерами модели")),
        property<&C::GetMaxSensorVal, &C::SetMaxSensorVal>(6, "MaxSensorVal")
            .help(QStringLiteral("Максимальное значение (соответствует красному цвету)")),
        property<&C::GetMinSensorVal, &C::SetMinSensorVal>(7, "MinSensorVal")
            .help(QStringLiteral("Минимальное значение (соответствует синему цвету)")),
        property<&C::GetSpotSizeProcent, &C::SetSpotSizeProcent>(8, "SpotSizeProcent")
            .help(QStringLiteral("Размер зоны воздействия датчика, задается в процентах к диагонали (максимальное "
                                 "расстояние между точками модели)")),
        property<&C::GetLightCount, &C::SetLightCount>(9, "LightCount")
            .help(QStringLiteral("Количество установленных источников света")),
        property<&C::GetLightVisibility, &C::SetLightVisibility>(10, "LightVisibility")
            .help(QStringLiteral("Видимость источников света при запущенном проекте")),
        property<&C::GetSavePictureFile, &C::SetSavePictureFile>(11, "SavePictureFile").hidden(),
        property<&C::GetPointLight, &C::SetPointLight>(12, "PointLight").help(QStringLiteral("Точечный источник света")),
        property<&C::GetLightDiffuseColor, &C::SetLightDiffuseColor>(13, "LightDiffuseColor")
            .help(QStringLiteral("Диффузный цвет источников света")),
        property<&C::GetLightSpecularColor, &C::SetLightSpecularColor>(14, "LightSpecularColor")
            .help(QStringLiteral("Зеркальный цвет источников света")),
        method<&C::AboutBox>(-552, "AboutBox"),
    });
    return t;
}

} // namespace kuv

// Stands outside the namespace, hence the qualified class name. The title is the same text that
// OnCreateComponent sets as the caption.
KUV_COMPONENT_MODULE(kuv::CKuvGLModelViewCtrl, "KuvGLModelView", "{CD161B12-67A1-4817-BE76-3BD3244D7BB6}",
                     "{4C14260E-C434-4854-9F4B-57B824FF76AD}", "Kuv.KuvGLModelView.1", "3D-Моделирование", 1, 1)
