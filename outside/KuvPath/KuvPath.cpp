/*
 * Turns folder names into folder text and builds proposed file names from them. folder() is the
 * centre: it looks for an override in the settings, then walks a table of defaults rooted in the
 * XDG variables, and passes either result through asFolderText. proposeFileName falls back on it
 * for an empty folder, and the control's methods do little more than unwrap their pointer
 * arguments. Registration of the control runs from a static initializer at the end.
 */
#include <KuvPathCtrl.h>

#include <kuv/paths.h>
#include <kuv/registry.h>
#include <kuv/settings.h>

#include <QDir>

namespace kuv::path {

namespace {

QString xdg(const char* var, const char* fallback) {
    QString base = qEnvironmentVariable(var);
    // An unset, empty or relative variable is ignored and the fallback under the home folder is
    // used, so the result does not depend on the current directory. With home /home/u and no
    // XDG_CACHE_HOME, the temp base is /home/u/.cache/kuvview.
    if (!base.startsWith(QLatin1Char('/'))) base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return base + QStringLiteral("/kuvview");
}

struct Default {
    const char* name;
    const char* var;
    const char* fallback;
    const char* sub;
};

const Default kDefaults[] = {
    {"InstallLocation", "XDG_DATA_HOME", ".local/share", ""},
    {"DirScada", "XDG_DATA_HOME", ".local/share", "scada"},
    {"DirScadaHelp", "XDG_DATA_HOME", ".local/share", "scada/Help"},
    {"DirConfig", "XDG_CONFIG_HOME", ".config", "Config"},
    {"DirResult", "XDG_DATA_HOME", ".local/share", "Result"},
    {"DirSignal", "XDG_DATA_HOME", ".local/share", "Signal"},
    {"DirCorrect", "XDG_DATA_HOME", ".local/share", "Correct"},
    {"DirHelp", "XDG_DATA_HOME", ".local/share", "Help"},
    {"DirTemp", "XDG_CACHE_HOME", ".cache", "Temp"},
};

// Windows text of a folder with its closing separator.
QString asFolderText(const QString& path) {
    QString t = path.startsWith(QLatin1Char('/')) ? toWindows(QDir::cleanPath(path)) : normalizeWinPath(path);
    if (t.isEmpty()) return {};
    // The converted text decides the separator: one that still starts with a slash is closed with
    // a slash, anything else with a backslash.
    const QChar sep = t.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    if (!t.endsWith(sep)) t += sep;
    return t;
}

class Factory : public IClassFactory {
public:
    HRESULT CreateInstance(ComPtr<IDispatch>* out) override {
        if (!out) return E_POINTER;
        auto c = makeObject<KuvPathCtrl>();
        c->setClassId(KuvPathCtrl::classId());
        *out = c;
        return S_OK;
    }
};

} // namespace

QStringList folderNames() {
    QStringList out;
    for (const Default& d : kDefaults) out << QString::fromLatin1(d.name);
    return out;
}

QString folder(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return {};
    // Read before the table, so an override also answers names that have no default. It returns
    // without creating the folder.
    const QString override = Settings::instance().readString(QString::fromLatin1(kSettingsKey), n).trimmed();
    if (!override.isEmpty()) return asFolderText(override);
    for (const Default& d : kDefaults) {
        if (n.compare(QLatin1String(d.name), Qt::CaseInsensitive) != 0) continue;
        QString posix = xdg(d.var, d.fallback);
        if (*d.sub) posix += QLatin1Char('/') + QLatin1String(d.sub);
        QDir().mkpath(posix);
        return asFolderText(posix);
    }
    return {};
}

bool setFolder(const QString& name, const QString& path) {
    const QString key = QString::fromLatin1(kSettingsKey);
    if (path.trimmed().isEmpty()) {
        // With the value gone, folder() falls through to the default again.
        Settings::instance().removeValue(key, name.trimmed());
        return true;
    }
    return Settings::instance().writeString(key, name.trimmed(), path.trimmed());
}

QString proposeFileName(const QString& folderText, const QString& name, const QString& extension) {
    QString f = folderText.trimmed();
    if (f.isEmpty()) f = folder(QStringLiteral("DirScada")) + QStringLiteral("Projects\\");
    else if (!f.endsWith(QLatin1Char('\\')) && !f.endsWith(QLatin1Char('/')))
        f += f.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    QString n = name.trimmed();
    QString ext = extension.trimmed();
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
    // Name "plant" with extension "prj" gives "plant.prj", while "plant.PRJ" stays as it is. An
    // empty name gets no extension, so the result is the bare folder.
    if (!n.isEmpty() && !ext.isEmpty() && !n.endsWith(ext, Qt::CaseInsensitive)) n += ext;
    return f + n;
}

const CLSID& KuvPathCtrl::classId() {
    static const CLSID id = Guid::parse(QStringLiteral("{5C0E8B73-3A2D-4E6F-9B14-7D2A6C1E0F31}"));
    return id;
}

const DispatchTable& KuvPathCtrl::staticDispatchTable() {
    using C = KuvPathCtrl;
    static const DispatchTable t(nullptr, QStringLiteral("_DKuvPath"), {
        method<&C::GetPath>(5, "GetPath").params({"folder", "name", "extension"}),
        method<&C::GetFolder>(6, "GetFolder").params({"name"}),
    });
    return t;
}

QString KuvPathCtrl::GetPath(QString* folderText, QString* name, QString* extension) {
    // A null argument counts as empty text, so three nulls give the default project folder.
    return proposeFileName(folderText ? *folderText : QString(), name ? *name : QString(),
                           extension ? *extension : QString());
}

QString KuvPathCtrl::GetFolder(QString* name) { return name ? folder(*name) : QString(); }

void registerClasses() {
    // The static local makes repeated calls harmless: the factory is registered on the first one
    // only.
    static const bool done = [] {
        CoRegisterClassObject(KuvPathCtrl::classId(), makeObject<Factory>().get(),
                              QStringLiteral("KuvPath.KuvPathCtrl.1"));
        return true;
    }();
    (void)done;
}

namespace {
const int g_registered = (registerClasses(), 0);
} // namespace

} // namespace kuv::path
