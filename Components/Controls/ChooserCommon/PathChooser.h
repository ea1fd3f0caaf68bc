#pragma once
// CKuvPathChooserBase: a component without a face that keeps one path. A pulse
// (the integer 1) on contact 1 while the project runs, or the host's settings
// message, opens a chooser on the path made absolute; what the chooser gives is
// kept and sent as a text record on contact 2. Any value on contact 3 sends the
// path as it is, in either view.
#include <KuvBasicOle.h>

#include <optional>

namespace kuv {

class CKuvPathChooserBase : public CKuvBasicOle {
public:
    struct Contacts {
        QString output, outputDescription;   // contact 2
        QString syncDescription;             // contact 3
    };

    std::int32_t RefreshData(std::int32_t sourceWnd, std::int32_t pinNum, const QString& helpString,
                             std::int32_t parametr, std::int32_t parametrType) override;

    QString GetPath() const { return m_sPath; }
    void SetPath(const QString& v) {
        m_sPath = v;
        SetModifiedFlag();
    }

    // The chooser on the start path: the path to keep and send, or nothing (nothing sent).
    virtual std::optional<QString> Choose(const QString& start) = 0;
    // Opens the chooser; true when a path was sent.
    bool Open();
    // Sends the path on contact 2.
    void SendPath();

protected:
    // Base creation, caption from the name with the running number, contacts 1 to 3
    // and the property manager.
    int CreateChooser(const QString& name, const Contacts& contacts);
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override;

    QString m_sPath;
    bool m_bChoosing = false;
};

} // namespace kuv
