#pragma once
// The OPC dialogs of the main program: the OPC browser (modeless, over the
// tree-list: servers connected through it, their address spaces browsed a
// level at a time with each item's value, type, quality and time stamp, and
// the menu that places or rebinds a tag pin), the connect dialog and the DCOM
// ping dialog (both modal, run through ExecModalDialog).
#include "OpcDaClient.h"

#include <CTreeListCtrl.h>

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kuv {

class CMainFrame;

// "Connect to OPC server": a computer and a server ProgID; OK connects the
// server on the main thread and adds it to the OPC DA table.
class COPCConnectDlg : public QDialog {
public:
    COPCConnectDlg(COpcDaClient& client, QWidget* parent = nullptr);

    // The record of the connected server; -1 after a failed connection.
    std::int32_t computerIndex() const { return m_computerIndex; }
    std::int32_t serverIndex() const { return m_serverIndex; }
    QComboBox* computerBox() const { return m_computerBox; }
    QComboBox* serverBox() const { return m_serverBox; }
    QPushButton* okButton() const { return m_ok; }
    // The connection; false (after its message box) when it failed. OK runs it.
    bool OnOK();

    void done(int result) override;

private:
    void textsChanged();

    COpcDaClient& m_client;
    QComboBox* m_computerBox = nullptr;
    QComboBox* m_serverBox = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_computer, m_server;
    std::int32_t m_computerIndex = 0, m_serverIndex = 0;
};

// "RPC пинг": whether DCOM works towards a computer (the server enumerator is created there).
class CRpcPingDlg : public QDialog {
public:
    enum Icon { kIconUnknown = 1052, kIconReachable = 1053, kIconUnreachable = 1054 };

    CRpcPingDlg(COpcDaClient& client, QWidget* parent = nullptr);
    // Button "Проверить".
    void OnCheck();

    QLineEdit* computerEdit() const { return m_computer; }
    QLineEdit* timeoutEdit() const { return m_timeout; }
    QString statusText() const;
    QString resultText() const;
    int statusIcon() const { return m_icon; }
    bool busy() const { return m_busy; }

private:
    void setIcon(int icon);

    COpcDaClient& m_client;
    QLineEdit* m_computer = nullptr;
    QLineEdit* m_timeout = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_iconLabel = nullptr;
    QPlainTextEdit* m_result = nullptr;
    int m_icon = kIconUnknown;
    bool m_busy = false;
};

// "Просмотр тегов OPC-серверов".
class COPCTagsTreeListDlg : public QDialog {
public:
    enum Image { kServerImage = 0, kBranchImage = 1, kTagImage = 2 };
    enum Command : UINT { ID_ADD_TAG = 32874, ID_CHANGE_TAG = 32891 };

    // A server root: its record in the OPC DA table (as the connect dialog gave it)
    // and its connection, which the root keeps until it is disconnected.
    struct Root {
        std::int32_t computerIndex = -1, serverIndex = -1;
        std::uint64_t generation = 0;
        QString computer, progId;
        std::shared_ptr<OpcDaConnection> connection;
    };

    COPCTagsTreeListDlg(CMainFrame& frame, COpcDaClient& client, QWidget* parent = nullptr);
    ~COPCTagsTreeListDlg() override;

    // Button 1004: the connect dialog, then a root for the server it connected.
    void OnConnect();
    // Button 1092: the selected server root goes.
    void OnDisconnect();
    // Button 1009.
    void OnPing();
    // TVN_ITEMEXPANDING: the first expansion browses the item's level.
    void OnItemExpanding(HTREEITEM item, UINT action);
    // NM_RCLICK: the menu, for a tag.
    void OnRightClick(HTREEITEM item);
    // The menu's commands on the selected tag.
    void OnAddTag();
    void OnChangeTag();
    // Root of the new server (also for tests).
    HTREEITEM AddRoot(const Root& root);
    // Drops every root (their connections go); the frame does it when it closes.
    void Clear();

    CTreeListCtrl& tree() { return m_tree; }
    HWND bodyWindow() const;
    const std::vector<std::unique_ptr<Root>>& roots() const { return m_roots; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QPushButton* pingButton() const { return m_ping; }
    // The texts of the browse names from below the root down to the item, joined by ".".
    QString TagPath(HTREEITEM item) const;
    // The image of an item (-1 for none).
    int ImageOf(HTREEITEM item) const;
    Root* RootOf(HTREEITEM item) const;

private:
    struct Body;
    LRESULT bodyProc(UINT msg, WPARAM w, LPARAM l);
    HTREEITEM insertChild(HTREEITEM parent, const QString& text, int image, bool children, Root* root);
    void fillColumns(HTREEITEM item, opcda::IOPCItemProperties* properties, const QString& itemId);
    // The five values of a tag pin from the selected tag.
    void bindPin(std::int32_t index);

    CMainFrame& m_frame;
    COpcDaClient& m_client;
    std::unique_ptr<Body> m_body;
    CTreeListCtrl m_tree;
    HIMAGELIST m_images = 0;
    QPushButton* m_connect = nullptr;
    QPushButton* m_disconnect = nullptr;
    QPushButton* m_ping = nullptr;
    std::vector<std::unique_ptr<Root>> m_roots;
    QString m_computerText, m_serverText;
    HTREEITEM m_expanding = 0;
};

} // namespace kuv
